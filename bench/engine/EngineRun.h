#pragma once

#include <QString>

struct EngineRunOptions {
    // Program: the build profile's own transport. ProductionTransport: the
    // production profile's (TCP out, uTP accepted from peers), whatever the
    // build. UtpFirst: uTP and TCP both ways, TCP preferred: the library
    // tries uTP first on every new peer.
    enum class Transport { Program, TcpOnly, ProductionTransport, UtpProportional, UtpFirst };
    QString torrent;
    QString folder;
    bool withMd5 = false;
    int timeoutSeconds = 600;
    Transport transport = Transport::Program;
};

// The exit codes of quillfen-bench-engine.
namespace EngineRunExit {
constexpr int Complete = 0;
constexpr int Failed = 1;     // a failure or the time ran out
constexpr int WrongCall = 2;  // missing or bad arguments
}  // namespace EngineRunExit

// Runs the engine until the torrent is complete (or the time is up) and
// prints "complete_epoch=S.NNNNNNNNN", then with withMd5 "md5=DIGEST" and
// "verified_epoch=S.NNNNNNNNN". Returns the process exit status: Complete or
// Failed.
int RunEngine(const EngineRunOptions& options);
