#pragma once

class QProcess;

// Ends a server or peer process a test started: asks it to stop, and kills it
// when it has not ended within 'graceMs'. Does nothing when it is not running.
void StopProcess(QProcess& process, int graceMs = 5000);
