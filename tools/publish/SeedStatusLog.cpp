/*
 * Decides on each call whether a status line is due, and builds it. Next compares a coarse
 * condition (state word, failing announces, banned peers) with the one last printed and remembers
 * when that was, so calls have to come in order, with times from one clock.
 */
#include "SeedStatusLog.h"

#include "ByteSize.h"

bool CSeedStatusLog::UnderServiceManager()
{
    return qEnvironmentVariableIsSet("JOURNAL_STREAM") || qEnvironmentVariableIsSet("INVOCATION_ID");
}

// Next compares with the progress left out, so that a moving percentage is no change, and prints
// with it in. An error in stoppedOn outranks the state.
QString CSeedStatusLog::StateWord(const PayloadStatus& status, bool withProgress)
{
    if (status.stoppedOn) {
        const QString why = status.stoppedOn.libraryText.isEmpty() ? QStringLiteral("an error of the payload's files")
                                                                    : status.stoppedOn.libraryText;
        return QStringLiteral("stopped: %1").arg(why);
    }
    switch (status.state) {
    case TorrentState::QueuedForChecking:
    case TorrentState::CheckingFiles: return QStringLiteral("checking");
    case TorrentState::DownloadingMetadata:
    case TorrentState::Downloading:
        // int() cuts off: a progress of 0.426 shows as 42%.
        return withProgress ? QStringLiteral("downloading %1%").arg(int(status.progress * 100))
                            : QStringLiteral("downloading");
    case TorrentState::Finished: return QStringLiteral("finished");
    case TorrentState::Seeding: return QStringLiteral("seeding");
    case TorrentState::Allocating: return QStringLiteral("allocating");
    case TorrentState::Unknown: break;
    }
    return QStringLiteral("unknown");
}

QString CSeedStatusLog::Next(const PayloadStatus& status, const SeedMetrics& metrics, qint64 nowMs)
{
    // Announces fail from the first refused one until one is answered again.
    if (metrics.announcesOk > m_announcesOk) {
        // Tested first, so when both counts have grown since the last call the success wins; when
        // neither has, the earlier verdict stands.
        m_announcesFailing = false;
    } else if (metrics.announcesFailed > m_announcesFailed) {
        m_announcesFailing = true;
    }
    m_announcesOk = metrics.announcesOk;
    m_announcesFailed = metrics.announcesFailed;

    const Condition now{StateWord(status, false), m_announcesFailing, metrics.bannedPeers};
    // The first call is always due. Peer and upload figures are no part of the condition, so under
    // the other cadence they alone bring no line until QuietLineMs has passed since the last one.
    const bool due = m_cadence == Cadence::EverySecond || !m_printedOnce || !(now == m_printed) ||
                     nowMs - m_lastLineMs >= QuietLineMs;
    if (!due) return {};
    m_printedOnce = true;
    m_printed = now;
    m_lastLineMs = nowMs;

    QString line = QStringLiteral("peers %1   upload %2/s   uploaded %3 (%4 bytes)   ")
                       .arg(status.numPeers)
                       .arg(FormatByteSize(status.uploadRate), FormatByteSize(double(status.totalUploaded)))
                       .arg(status.totalUploaded);
    if (now.announcesFailing) line += QStringLiteral("announces failing   ");
    if (now.bannedPeers > 0) line += QStringLiteral("banned %1   ").arg(now.bannedPeers);
    return line + StateWord(status, true);
}
