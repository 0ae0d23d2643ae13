/*
 * Runs the tool's seed command as a child process and watches what it prints. Output() moves new
 * text from the process into m_output, and WaitForLine() searches all of it, so a line printed
 * before the call counts as well.
 */
#include "SeedProcess.h"

#include "ProcessStop.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

CSeedProcess::CSeedProcess(const QString& tool) : m_tool(tool)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

CSeedProcess::~CSeedProcess() { StopProcess(m_process); }

bool CSeedProcess::Start(const QStringList& arguments)
{
    m_process.start(m_tool, QStringList{QStringLiteral("seed")} + arguments);
    return m_process.waitForStarted(5000);
}

bool CSeedProcess::WaitForLine(const QString& lineEnd, int timeoutMs)
{
    // The wanted text is escaped to match literally, and the multiline option lets $ match at the
    // end of any line.
    const QRegularExpression line(QRegularExpression::escape(lineEnd) + QStringLiteral("$"),
                                  QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Looking before the two checks finds a line printed just before the process ended, and
        // looks once even with a timeout of 0.
        if (line.match(Output()).hasMatch()) return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) return false;
        QTest::qWait(50);
    }
}

QString CSeedProcess::Output()
{
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}
