#pragma once

#include "SessionConfig.h"

#include <QString>
#include <QStringList>

// The session settings of `quillfen-publish seed` listening on each of
// 'addresses' (IPv4 and IPv6 alike): on 'port' alone when it was given, else
// on the first free port of the program's range.
SessionConfig SeederConfig(const QStringList& addresses, int port, bool portGiven);
