#pragma once

#include "Utf8FileNames.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// Peers of the production session in the network namespaces of
// tests/support/nat-world.sh: the test's own executable started again with
// "--peer TORRENT FOLDER UPLOAD_LIMIT" inside a namespace ('ip netns exec'),
// printing its state twice a second.

// What a peer printed last: "peer STATE DONE UPLOADED TCP UTP HOLEPUNCHED OPENS_UTP UTP_SENT"
// (bytes; TCP, UTP and HOLEPUNCHED what it received over such connections;
// OPENS_UTP 1 once the connections it opens may use uTP; UTP_SENT what it
// sent over uTP).
struct PeerReport {
    int state = -1;
    qint64 done = 0;
    qint64 uploaded = 0;
    qint64 overTcp = 0;
    qint64 overUtp = 0;
    qint64 holepunched = 0;
    bool opensUtp = false;
    qint64 sentOverUtp = 0;
};

// One peer: this executable in "--peer" mode inside network namespace 'ns'.
class CNetPeer {
public:
    ~CNetPeer();

    bool Start(const QString& ns, const QString& torrent, const QString& folder, int uploadLimit);
    // Reads what the peer printed so far; the last report is kept.
    PeerReport Report();
    bool Seeding();
    // How many reports the peer printed so far.
    int ReportsSeen();
    // What a checking build's sanitizer reported in the peer, if anything:
    // the thread checker reports and goes on, and nobody reads the peer's
    // exit code.
    QString SanitizerReport();
    QString Output() const;
    // Everything the peer printed so far.
    QString Printed();

private:
    QString m_name;
    QProcess m_process;
    QString m_output;
    PeerReport m_last;
};

// The peer's side, for main() on "--peer": the production session in this
// namespace, listening on the program's port, with the torrent added;
// reports until it is ended. 'args' are the arguments after "--peer".
int RunNetPeer(const QStringList& args);

// nat-world.sh, run until the test ends: Start() returns once the networks
// carry packets, or with why they do not.
class CNatWorld {
public:
    ~CNatWorld();
    // 'delays' goes to the script as NAT_WORLD_DELAY (empty: no delay).
    bool Start(const QString& workDir, const QString& torrent, int seconds, const QString& delays, QString* why);

private:
    QProcess m_world;
};

// Asks 'done' every 100 ms until it holds (true) or 'timeoutMs' passed.
bool WaitForPeers(const std::function<bool()>& done, int timeoutMs);

// Enters a network and mounts of this process's own, with an empty tmpfs on
// /run/netns for the names of the namespaces the test makes; false, with
// why, when it cannot.
bool EnterNetPeerWorld(QString* why);

// The main() of a test whose peers are this executable in "--peer" mode: a
// peer runs RunNetPeer; the test itself first enters a world of its own
// ('isolated' tells whether it could, 'why' why not), then runs 'Test'.
template <class Test>
int NetPeerTestMain(int argc, char** argv, bool* isolated, QString* why)
{
    UseUtf8FileNames();
    if (argc >= 2 && qstrcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return RunNetPeer(app.arguments().mid(2));
    }
    *isolated = EnterNetPeerWorld(why);
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
