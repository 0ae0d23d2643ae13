#pragma once

#include <QTemporaryDir>

// A temporary runtime folder of mode 0700 made the process's XDG_RUNTIME_DIR,
// so that single-instance locks and sockets of a test never meet a real
// running program's.
class CPrivateRuntimeFolder {
public:
    CPrivateRuntimeFolder();
    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
