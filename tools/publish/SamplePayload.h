#pragma once

#include "Result.h"

#include <QString>

// The sample payload: a small shell script that records that it ran and
// exits, followed by deterministic filler up to 'size' bytes. The same size
// always gives the same bytes.
Result<void, QString> WriteSamplePayload(const QString& path, qint64 size);

// The script at the head of the sample payload.
QByteArray SampleInstallerScript();

// The file the sample installer writes beside itself when it runs.
QString SampleInstallerMarkerName();
