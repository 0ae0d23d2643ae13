#pragma once

#include "SessionConfig.h"

#include <QVariantMap>

// The settings a session made from 'config' is created with, keyed by the
// library's own setting names (strings as QString, numbers as int, switches
// as bool); "listen_interfaces" is the one Start() applies. Only the settings
// the configuration sets are listed; everything else keeps the library's
// default. For checking each profile's session as data, without a session.
QVariantMap DescribeSessionSettings(const SessionConfig& config);
