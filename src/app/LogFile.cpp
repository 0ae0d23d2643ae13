/*
 * Hooks into Qt's message handling: WriteMessage appends each message to the open file, then
 * passes it to the handler that was there before. The hook is set by the first successful Install
 * and stays; Uninstall merely closes the file, and a later Install opens one again.
 */
#include "LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>
#include <mutex>

namespace {
struct LogState {
    std::mutex lock;  // messages come from any thread
    std::unique_ptr<QFile> file;
    QtMessageHandler previous = nullptr;
};

LogState& State()
{
    static LogState state;
    return state;
}

const char* LevelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

// Opens 'path' for appending, beginning anew once it has grown past the bound.
std::unique_ptr<QFile> OpenBounded(const QString& path)
{
    // A missing file has size 0 and is simply created. The old ".1" must go first, because
    // QFile::rename does not overwrite.
    if (QFileInfo(path).size() > CLogFile::MaxBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return nullptr;
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file;
}

void WriteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogState& state = State();
    {
        std::lock_guard<std::mutex> locked(state.lock);
        if (state.file) {
            // All four values go in with one call, so a "%1" inside the message text is left as it
            // is.
            const QString line = QStringLiteral("%1 %2 %3: %4\n")
                                     .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                          QString::fromLatin1(LevelWord(type)),
                                          QString::fromLatin1(context.category ? context.category : "default"), message);
            state.file->write(line.toUtf8());
            // Flushed at once, since Qt ends the program after a fatal message.
            state.file->flush();
            // If reopening fails, no file is left and later messages go just to the previous
            // handler.
            if (state.file->size() > CLogFile::MaxBytes) state.file = OpenBounded(state.file->fileName());
        }
    }
    if (state.previous) state.previous(type, context, message);
}
}  // namespace

bool CLogFile::Install(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return false;
    QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::unique_ptr<QFile> file = OpenBounded(path);
    if (!file) return false;
    LogState& state = State();
    std::lock_guard<std::mutex> locked(state.lock);
    state.file = std::move(file);
    // Hooked once only: a second time, WriteMessage would be stored as its own predecessor and
    // call itself without end.
    if (!state.previous) state.previous = qInstallMessageHandler(WriteMessage);
    return true;
}

void CLogFile::Uninstall()
{
    LogState& state = State();
    std::lock_guard<std::mutex> locked(state.lock);
    state.file.reset();
}

QString CLogFile::DefaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("quillfen.log"));
}
