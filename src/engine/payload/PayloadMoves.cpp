/*
 * Keeps the confirmed payload folder and a queue of requested moves in step with the library's
 * reports. A report, done or failed, takes the oldest entry off the queue if there is one. A
 * failed move leaves the confirmed folder as it was.
 */
#include "PayloadMoves.h"

#include "EngineLog.h"
#include "TextConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void CPayloadMoves::Start(const QString& folder)
{
    m_savePath = folder;
    m_asked.clear();
}

bool CPayloadMoves::IsPayloadFolder(const QString& folder) const
{
    const QString current = m_asked.empty() ? m_savePath : m_asked.back();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, so such a folder is compared
    // by its cleaned spelling.
    if (!canonical.isEmpty()) return canonical == QFileInfo(current).canonicalFilePath();
    return QDir::cleanPath(folder) == QDir::cleanPath(current);
}

QString CPayloadMoves::Moved(const QString& libraryPath)
{
    m_savePath = m_asked.empty() ? libraryPath : m_asked.front();
    if (!m_asked.empty()) m_asked.pop_front();
    return m_savePath;
}

QString CPayloadMoves::Failed()
{
    if (m_asked.empty()) return {};
    const QString target = m_asked.front();
    m_asked.pop_front();
    return target;
}

void CPayloadMoves::RemovePartialCopy(const libtorrent::file_storage& files, const QString& target) const
{
    // A target equal to the confirmed folder holds the payload itself, which must not be deleted.
    if (target.isEmpty() || QDir::cleanPath(target) == QDir::cleanPath(m_savePath)) return;
    for (const libtorrent::file_index_t index : files.file_range()) {
        const QString copy = QDir(target).filePath(NarrowToWide(files.file_path(index)));
        if (QFileInfo(copy).isFile() && !QFileInfo(copy).isSymLink() && QFile::remove(copy))
            qCInfo(lcEngine) << "removed the unfinished copy" << copy;
    }
}
