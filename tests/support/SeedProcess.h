#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// `quillfen-publish seed` run by a test, as an operator runs it: its own
// process, its status lines on standard output. Stopped (SIGTERM, then
// SIGKILL) with the object.
class CSeedProcess {
public:
    explicit CSeedProcess(const QString& tool);
    ~CSeedProcess();
    CSeedProcess(const CSeedProcess&) = delete;
    CSeedProcess& operator=(const CSeedProcess&) = delete;

    // Starts `tool seed ARGUMENTS`; false when it does not start.
    bool Start(const QStringList& arguments);
    // Waits, running the event loop, until it has printed a line ending in
    // 'lineEnd' (" seeding": its payload is checked and served); false when
    // it ends or 'timeoutMs' passes first.
    bool WaitForLine(const QString& lineEnd, int timeoutMs = 30000);
    // Everything it printed so far, both streams.
    QString Output();
    QProcess& Process() { return m_process; }

private:
    QString m_tool;
    QProcess m_process;
    QString m_output;
};
