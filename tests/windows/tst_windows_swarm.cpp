// The Windows engine downloading from Linux programs: windows_swarm.sh starts
// opentracker and the seed server, and names the torrent and the seeded copy.
#include "Identity.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "TorrentEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestWindowsSwarm : public QObject {
    Q_OBJECT
private slots:
    // Into a folder with a Chinese name, to seeding: the same bytes as the seed's.
    void downloadsFromTheLinuxSeedServer()
    {
        const QString torrent = qEnvironmentVariable("QUILLFEN_SWARM_TORRENT");
        const QString seeded = qEnvironmentVariable("QUILLFEN_SWARM_SEEDED");
        QVERIFY2(QFileInfo::exists(torrent), qPrintable(QStringLiteral("no torrent '%1' (windows_swarm.sh names it)").arg(torrent)));
        QVERIFY2(QFileInfo::exists(seeded), qPrintable(QStringLiteral("no seeded copy '%1'").arg(seeded)));
        QTemporaryDir sandbox;
        QVERIFY(sandbox.isValid());
        const QString folder = sandbox.filePath(QStringLiteral("张三的下载"));
        QVERIFY(QDir().mkpath(folder));

        CSwarmFixture swarm;  // not started: the Linux side is the swarm
        CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(swarm.Error()));
        QString name;
        QString error;
        QVERIFY2(AddTorrentTo(peer, torrent, folder, &name, &error), qPrintable(error));
        QCOMPARE(name, Identity::InstallerName());
        QVERIFY2(swarm.WaitFor([&] { return peer->GetStatus().state == TorrentState::Seeding; }, 120000),
                 qPrintable(StatusSummary(peer)));
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(name), seeded));
        QCOMPARE(peer->GetStatus().totalDone, QFileInfo(seeded).size());
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestWindowsSwarm)
#include "tst_windows_swarm.moc"
