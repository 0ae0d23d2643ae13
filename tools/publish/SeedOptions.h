#pragma once

#include "MetricsServer.h"
#include "SeederConfig.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What `quillfen-publish seed` was asked to do.
struct SeedOptions {
    QString torrent;
    QString folder;  // absolute
    QStringList addresses;  // --bind, repeatable; default: every IPv4 and every IPv6 address
    int port = 0;
    bool portGiven = false;
    int uploadLimit = 0;  // bytes per second; 0: none
    bool superSeed = false;  // the library's super-seeding, instead of offers
    int offers = kSeedOffersPerPeer;          // --offers: pieces shown to each peer at a time; 0: the whole payload
    std::optional<CMetricsServer::Endpoint> metrics;
    QString metricsText;      // as given
    bool fillFromSwarm = false;  // fetch what the folder lacks instead of refusing
    bool journal = false;        // status lines once a minute and at changes
    QString configurationFile;   // the service's .conf the arguments came from
};

// The options, or the exit status when the command ends here: after --help
// (0), on a wrong call (2) or a missing configuration file (3), the reason
// written to standard error.
std::variant<SeedOptions, int> ParseSeedOptions(const QStringList& args);
