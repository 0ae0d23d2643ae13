/*
 * Stands between the engine and the window: engine reports come in, texts and percentages go out.
 * AddPayload() puts folder and name on record, and StartRefreshing() then routes each status to
 * OnStatus() until completion. A change of folder goes through PlanFolderChange() and MoveInto(),
 * and ends in OnStorageMoved() or the moveFailed signal.
 */
#include "DownloadController.h"

#include "AppPaths.h"
#include "DownloadFolder.h"
#include "EngineErrorText.h"
#include "PayloadEngine.h"
#include "SpeedLimits.h"
#include "StatusText.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
const char8_t kChangeDirQuestion[] =
    u8"你确定需要将下载保存目录从%s\n修改为 %s 吗?\n(已经下载的部分会自动转移到新目录中)";
const char8_t kPayloadAlreadyThere[] =
    u8"所选目录中已经有一个名为“%1”的文件，为了不覆盖它，下载保存目录没有改变：\n%2";
const char8_t kNameTooLong[] = u8"种子中的文件名太长：%1";

// Fills the two "%s" of 'format' in order; the inserted texts are not scanned again.
QString FormatTwo(const QString& format, const QString& first, const QString& second)
{
    // Splitting first keeps a "%s" inside a folder name from being filled in turn. Two marks make
    // three parts; with any other count the format comes back unfilled.
    const QStringList parts = format.split(QStringLiteral("%s"));
    if (parts.size() != 3) return format;
    return parts[0] + first + parts[1] + second + parts[2];
}

QString LocationText() { return QDir::toNativeSeparators(GetAppPaths()->payloadPath()); }
}  // namespace

CDownloadController::CDownloadController(IPayloadEngine* engine, QObject* parent) : QObject(parent), m_engine(engine)
{
    connect(m_engine, &IPayloadEngine::storageMoved, this, &CDownloadController::OnStorageMoved);
    connect(m_engine, &IPayloadEngine::storageMoveFailed, this,
            [this](const QString& targetFolder, const EngineError& error) {
                emit moveFailed(MoveFailedText(targetFolder, error));
            });
}

QString CDownloadController::AddPayload(const QString& torrentFile, const QString& folder)
{
    const IPayloadEngine::AddOutcome added = m_engine->AddPayloadTorrent(torrentFile, folder);
    if (!added) return AddFailedText(added.Reason());
    RecordConfirmedFolder(m_engine->SavePath());
    if (!GetAppPaths()->write(CAppPaths::szPayloadName, added.Value())) return Utf8(kNameTooLong).arg(added.Value());
    return {};
}

void CDownloadController::StartRefreshing()
{
    // The connection is kept and tested, so a second call does not show each snapshot twice.
    if (!m_refresh) m_refresh = connect(m_engine, &IPayloadEngine::statusUpdated, this, &CDownloadController::OnStatus);
}

void CDownloadController::StopRefreshing()
{
    disconnect(m_refresh);
    m_refresh = {};
}

void CDownloadController::OnStatus(const PayloadStatus& status)
{
    emit statusShown(StatusView{LocationText(), StatusTextFor(status), ProgressPercent(status.progress)});
    // A move under way holds completion back, since the path handed over below could still change;
    // a later snapshot tries again.
    if (status.state != TorrentState::Seeding || m_engine->IsMoving()) return;
    // Completion is handled once per run: the refresh never starts again.
    StopRefreshing();
    // Sent after the refresh has stopped: a slot that runs an event loop, for a question say,
    // could otherwise let in another snapshot and hand over twice.
    emit completionDue(m_engine->GetNumFiles(), GetAppPaths()->payloadPath());
}

CDownloadController::FolderStep CDownloadController::PlanFolderChange(const QString& folder) const
{
    const CAppPaths* paths = GetAppPaths();
    const QString payloadName = paths->read(CAppPaths::szPayloadName);
    // The payload's own folder holds the payload, of course: choosing it
    // again moves nothing.
    if (!m_engine->IsPayloadFolder(folder) && QFileInfo::exists(CombinePath(folder, payloadName))) {
        return {FolderStep::Kind::Refuse,
                Utf8(kPayloadAlreadyThere).arg(payloadName, CDownloadFolder::ForDisplay(folder))};
    }
    return {FolderStep::Kind::Ask, FormatTwo(Utf8(kChangeDirQuestion), paths->read(CAppPaths::szDownloadDir), folder)};
}

void CDownloadController::MoveInto(const QString& folder) { m_engine->MoveStorage(folder); }

void CDownloadController::OnSpeedPosition(int position)
{
    // A position that has no rate leaves the engine's limits untouched.
    if (const std::optional<int> rate = SpeedLimitForPosition(position)) m_engine->SetRateLimits(*rate);
}

void CDownloadController::OnStorageMoved(const QString& savePath)
{
    // Recorded before the text is made, so that LocationText() asks for the path with the new
    // folder already on record.
    RecordConfirmedFolder(savePath);
    emit locationShown(LocationText());
}

void CDownloadController::RecordConfirmedFolder(const QString& folder)
{
    GetAppPaths()->write(CAppPaths::szDownloadDir, folder);
}
