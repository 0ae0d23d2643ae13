#pragma once

#include "QuillfenApp.h"
#include "SessionConfig.h"

#include <QCoreApplication>
#include <QString>

// The whole program's environment in a test: 'tempDir' as the user's private
// folder, a single-instance key of this test process alone, and a session on
// loopback.
inline CQuillfenApp::Environment LoopbackEnvironment(const QString& tempDir, const QString& keyPrefix)
{
    CQuillfenApp::Environment environment = CQuillfenApp::DefaultEnvironment({});
    environment.tempDir = tempDir;
    environment.instanceKey = QStringLiteral("%1-%2").arg(keyPrefix).arg(QCoreApplication::applicationPid());
    environment.sessionConfig = MakeLoopbackConfig(QStringLiteral("127.0.0.1"));
    return environment;
}
