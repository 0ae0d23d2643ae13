#pragma once

#include <QString>
#include <QStringList>

struct EngineRunOptions {
    // Program: the build profile's own transport. ProductionTransport: the
    // production profile's (TCP out, uTP accepted from peers), whatever the
    // build. UtpFirst: uTP and TCP both ways, TCP preferred: the library
    // tries uTP first on every new peer. UtpIncoming: TCP opened, uTP only
    // accepted from peers that open it (the production transport before
    // players behind routers were measured).
    enum class Transport { Program, TcpOnly, ProductionTransport, UtpProportional, UtpFirst, UtpIncoming };
    QString torrent;
    QString folder;
    bool withMd5 = false;
    int timeoutSeconds = 600;
    // After completion: go on seeding for this many seconds, or until TERM
    // or INT arrives (0: exit at once).
    int staySeconds = 0;
    // How often the state is asked for: the resolution of the reported
    // times. Every ask waits on the library's network thread, so many
    // harnesses on few cores take a coarser one.
    int pollMs = 10;
    Transport transport = Transport::Program;
    // Program: the build profile's session. Production: the production
    // profile's whole session (UPnP, NAT-PMP and local discovery on, with the
    // build's DHT contacts), whatever the build, for players behind routers.
    enum class Profile { Program, Production };
    Profile profile = Profile::Program;
    // When set: the session listens on this address alone (any free port)
    // and connects out from it, so that many harnesses share one loopback,
    // each at an address of its own.
    QString bindAddress;
    // The library's settings by name ("name=value"), applied last.
    QStringList librarySettings;
};

// The exit codes of quillfen-bench-engine.
namespace EngineRunExit {
constexpr int Complete = 0;
constexpr int Failed = 1;     // a failure or the time ran out
constexpr int WrongCall = 2;  // missing or bad arguments
}  // namespace EngineRunExit

// Runs the engine until the torrent is complete (or the time is up) and
// prints "complete_epoch=S.NNNNNNNNN", then with withMd5 "md5=DIGEST" and
// "verified_epoch=S.NNNNNNNNN". With staySeconds it then seeds until the
// time is up or it is told to stop (TERM, INT), like a player whose program
// stays open. Every second it prints "second=S.NNNNNNNNN DONE UPLOADED PEERS
// TCP_RECEIVED UTP_RECEIVED TCP_SENT UTP_SENT" (bytes so far). At the end it prints "uploaded_bytes=N", "peak_rss_kib=N" and
// what each kind of connection carried ("links_KIND=LINKS RECEIVED SENT",
// KIND tcp_out, tcp_in, utp_out, utp_in, holepunched; bytes of payload). Returns the process exit status: Complete, or Failed
// on a failure or timeout.
int RunEngine(const EngineRunOptions& options);
