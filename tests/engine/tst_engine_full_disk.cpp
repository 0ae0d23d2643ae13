// A download into a filesystem that cannot hold the payload: the status line
// says that it stopped and why, and once space is freed the download goes on
// by itself and completes. The small filesystem is a tmpfs mounted in a mount
// namespace of the test's own (needs root; skipped otherwise).
#include "PrivateNamespaces.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
bool g_privateMounts = false;
QString g_why;

bool WriteFiller(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(64 * 1024, 'f');
    for (qint64 written = 0; written < size; written += block.size()) {
        if (file.write(block) != block.size()) return false;
    }
    return file.flush();
}
}  // namespace

class TestEngineFullDisk : public QObject {
    Q_OBJECT
private slots:
    void stopsWithReasonAndCompletesOnceSpaceIsBack()
    {
        if (!g_privateMounts) QSKIP(qPrintable(QStringLiteral("no mount namespace of its own: %1").arg(g_why)));

        CSwarmFixture swarm;  // a 4 MiB payload
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        const QString disk = swarm.NewFolder(QStringLiteral("disk"));
        QString why;
        if (!MountSmallDisk(disk, 6 << 20, &why)) QSKIP(qPrintable(why));
        struct Unmount {
            QString folder;
            ~Unmount() { UnmountSmallDisk(folder); }
        } unmount{disk};

        // 4 MiB of the 6 are taken: about half of the payload fits.
        const QString filler = QDir(disk).filePath(QStringLiteral("filler"));
        QVERIFY(WriteFiller(filler, 4 << 20));
        const QString folder = QDir(disk).filePath(QStringLiteral("download"));
        QVERIFY(QDir().mkpath(folder));

        SessionConfig config = CSwarmFixture::PeerConfig(QStringLiteral("127.0.0.3"));
        config.diskRetrySeconds = 2;
        CTorrentEngine* peer = swarm.AddPeer(config);
        QVERIFY2(peer, qPrintable(swarm.Error()));
        QString error;
        QVERIFY2(AddTorrentTo(peer, swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));

        QVERIFY2(swarm.WaitFor([&] { return bool(peer->GetStatus().stoppedOn); }), qPrintable(StatusSummary(peer)));
        const PayloadStatus stopped = peer->GetStatus();
        QCOMPARE(stopped.stoppedOn.kind, EngineError::Kind::DiskFull);
        QCOMPARE(stopped.stoppedOn.path, folder);
        QVERIFY(stopped.state != TorrentState::Seeding);

        // Still stopped a little later: the line does not fall back to a
        // progress line that would look frozen.
        QTest::qWait(500);
        QVERIFY(peer->GetStatus().stoppedOn);

        QVERIFY(QFile::remove(filler));
        QVERIFY2(swarm.SeedsTheSameFile(peer, folder), qPrintable(swarm.Error()));
        QVERIFY(!peer->GetStatus().stoppedOn);
        swarm.RemovePeer(peer);
    }
};

QUILLFEN_TEST_MAIN_AFTER(QCoreApplication, TestEngineFullDisk, g_privateMounts = EnterPrivateMounts(&g_why))
#include "tst_engine_full_disk.moc"
