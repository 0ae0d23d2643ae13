/*
 * Turns a download snapshot into the text and percentage shown to the user. A stop reason outranks
 * the state, and only the downloading state goes on to build the progress line from sizes, rate
 * and peers. Nothing is stored between calls.
 */
#include "StatusText.h"

#include "EngineErrorText.h"
#include "Utf8Text.h"

#include <cmath>

QString ProgressLine(double totalSize, double totalDone, double downloadRate, int numPeers)
{
    return Utf8(u8"文件大小：%1   已下载：%2   下载速度：%3   Peers：%4")
        .arg(FormatByteSize(totalSize), FormatByteSize(totalDone), FormatByteSize(downloadRate))
        .arg(numPeers);
}

QString StatusTextFor(const PayloadStatus& status)
{
    if (status.stoppedOn) {
        return Utf8(u8"下载已停止：%1，请检查下载目录的剩余空间和写入权限。")
            .arg(StopReasonText(status.stoppedOn));
    }
    switch (status.state) {
    case TorrentState::QueuedForChecking: return Utf8(u8"正在检查队列....");
    case TorrentState::CheckingFiles: return Utf8(u8"正在检查已经下载过的内容，准备继续下载....");
    case TorrentState::DownloadingMetadata: return Utf8(u8"正在下载元数据....");
    case TorrentState::Downloading:
        return ProgressLine(double(status.totalSize), double(status.totalDone), status.downloadRate, status.numPeers);
    case TorrentState::Finished: return Utf8(u8"下载完毕！");
    case TorrentState::Seeding: return Utf8(u8"您已下载完毕！正在做种造福他人 ;)");
    case TorrentState::Allocating: return Utf8(u8"正在分配空间....");
    case TorrentState::Unknown: break;
    }
    // Reached for Unknown and for a value outside the enumeration.
    return QStringLiteral("ERROR");
}

int ProgressPercent(float progress)
{
    const double percent = double(progress) * 100.0;
    // The negated test also catches NaN, whose conversion to int would be undefined. 0.999 gives
    // 99, so 100 appears only from 1.0 up.
    if (!(percent > 0.0)) return 0;
    if (percent >= 100.0) return 100;
    return int(std::trunc(percent));
}
