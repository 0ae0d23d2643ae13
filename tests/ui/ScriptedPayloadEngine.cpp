/*
 * Stands in for a real engine: an add is recorded and then answered from preset fields, and the
 * folder it took is kept for later folder comparisons.
 */
#include "ScriptedPayloadEngine.h"

#include <QDir>
#include <QFileInfo>

IPayloadEngine::AddOutcome CScriptedPayloadEngine::AddPayloadTorrent(const QString& torrentFile,
                                                                     const QString& saveFolder)
{
    addedTorrents << torrentFile;
    if (addFails) return Fail(addFails);
    savePath = savePathTaken.isEmpty() ? saveFolder : savePathTaken;
    return payloadName;
}

bool CScriptedPayloadEngine::IsPayloadFolder(const QString& folder) const
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so without the first test two
    // missing folders would count as the same one.
    return !canonical.isEmpty() && canonical == QFileInfo(savePath).canonicalFilePath();
}
