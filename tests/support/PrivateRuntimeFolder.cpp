/*
 * Points XDG_RUNTIME_DIR at the object's temporary folder, or leaves it unchanged when that folder
 * could not be created.
 */
#include "PrivateRuntimeFolder.h"

#include <QFile>

CPrivateRuntimeFolder::CPrivateRuntimeFolder()
{
    if (!m_folder.isValid()) return;
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_folder.path().toUtf8());
}
