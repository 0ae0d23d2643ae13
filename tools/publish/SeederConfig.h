#pragma once

#include "SessionConfig.h"

#include <QString>
#include <QStringList>

// Pieces the seed server shows each peer at a time unless told otherwise:
// in the flash crowd (bench/crowd/crowd.sh) 1, 2 and 3 finished alike, 2
// sent the fewest copies.
constexpr int kSeedOffersPerPeer = 2;

// The session settings of `quillfen-publish seed` listening on each of
// 'addresses' (IPv4 and IPv6 alike): on 'port' alone when it was given, else
// on the first free port of the program's range.
SessionConfig SeederConfig(const QStringList& addresses, int port, bool portGiven);
