#pragma once

#include "SessionConfig.h"

#include <QString>

// The session settings of `quillfen-publish seed` listening on 'address':
// on 'port' alone when it was given, else on the first free port of the
// program's range.
SessionConfig SeederConfig(const QString& address, int port, bool portGiven);
