/*
 * Ends a child process in two steps, each waiting up to 'graceMs', so a call can take twice that
 * long.
 */
#include "ProcessStop.h"

#include <QProcess>

void StopProcess(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}
