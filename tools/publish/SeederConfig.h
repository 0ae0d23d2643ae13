#pragma once

#include "SeedingConfig.h"
#include "SessionConfig.h"

#include <QString>
#include <QStringList>

// Pieces the seed server shows each peer at a time unless told otherwise.
// In the flash crowd (bench/crowd/crowd.sh) of 16 players, one at a time
// sent 1.37-1.41 payloads at the same time to the last player as two
// (1.53-1.55); with 8 players 1.19-1.26 against 1.30-1.31, the last player
// within half a second.
constexpr int kSeedOffersPerPeer = 1;

// The session settings of `quillfen-publish seed` listening on each of
// 'addresses' (IPv4 and IPv6 alike): on 'port' alone when it was given, else
// on the first free port of the program's range.
SessionConfig SeederConfig(const QStringList& addresses, int port, bool portGiven);

// What the seed server's session takes on beyond its settings: blocks read
// through files kept open, and 'offersPerPeer' pieces shown to each peer at
// a time (0: the whole payload).
SeedingConfig SeederSeeding(int offersPerPeer = kSeedOffersPerPeer);
