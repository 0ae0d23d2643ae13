// The player's engine holds its complete payload so that it can be started
// while seeded: no handle with write access stays open once the payload is
// complete, while a peer downloads from it and after. On Windows a handle
// that can write makes the loader's open of the program fail with a sharing
// violation (the installer would not start while the program seeds it).
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "TorrentEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace {
// Whether 'path' can be opened as Windows opens a program to start it; on
// failure 'why' says what holds it.
bool StartableWhileHeld(const QString& path, QString* why)
{
#ifdef Q_OS_WIN
    // The loader asks for read and execute and shares only reading and
    // deleting: any open handle with write access makes this fail.
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                      GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = QStringLiteral("opening it as a program to start fails with error %1").arg(::GetLastError());
        return false;
    }
    ::CloseHandle(file);
    return true;
#else
    // The same condition in this process: no descriptor open on the file for
    // writing, and no writable mapping of it (a memory-mapped storage's view;
    // on Windows its section holds the file with write access).
    const QString target = QFileInfo(path).canonicalFilePath();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("/proc/self/maps cannot be read");
        return false;
    }
    // "START-END PERMS OFFSET DEVICE INODE PATH"
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || QString::fromUtf8(fields.mid(5).join(' ')) != target) continue;
        if (fields[1].contains('w')) {
            *why = QStringLiteral("mapped writable: ") + QString::fromUtf8(line);
            return false;
        }
    }
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() != target) continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) continue;  // closed meanwhile
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("flags:")) continue;
            bool ok = false;
            const int flags = line.mid(6).trimmed().toInt(&ok, 8);
            if (ok && (flags & O_ACCMODE) != O_RDONLY) {
                *why = QStringLiteral("descriptor %1 is open for writing (flags %2)")
                           .arg(fd, QString::number(flags, 8));
                return false;
            }
        }
    }
    return true;
#endif
}

CSwarmFixture::Options WithoutFixtureSeeder()
{
    CSwarmFixture::Options options;
    options.payloadSize = 8 << 20;
    options.startSeeder = false;
    return options;
}
}  // namespace

class TestEnginePayloadHandles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)
        QSKIP("the open descriptors are read from /proc (Linux) or tested by the loader's open (Windows)");
#endif
        QVERIFY2(m_swarm.Start(), qPrintable(m_swarm.Error()));
    }

    void completePayloadIsHeldWithoutWriteAccess()
    {
        // The player downloads the payload from a seeder, which then leaves.
        CSeedEngine* seeder = m_swarm.AddSeeder(CSwarmFixture::PeerConfig(QStringLiteral("127.0.0.2")));
        QVERIFY2(seeder, qPrintable(m_swarm.Error()));
        QString name;
        QString error;
        QVERIFY2(AddTorrentTo(seeder, m_swarm.TorrentPath(), m_swarm.SeedFolder(), &name, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return seeder->GetStatus().state == TorrentState::Seeding; }),
                 qPrintable(StatusSummary(seeder)));
        CTorrentEngine* player = m_swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(player, qPrintable(m_swarm.Error()));
        const QString folder = m_swarm.NewFolder(QStringLiteral("player"));
        QVERIFY2(AddTorrentTo(player, m_swarm.TorrentPath(), folder, &name, &error), qPrintable(error));
        QVERIFY2(m_swarm.SeedsTheSameFile(player, folder), qPrintable(m_swarm.Error()));
        m_swarm.RemoveSeeder(seeder);
        const QString payload = QDir(folder).filePath(m_swarm.PayloadName());
        QString why;
        QVERIFY2(StartableWhileHeld(payload, &why), qPrintable(QStringLiteral("once complete: ") + why));
        {
            // The look sees a handle that can write (this test's own).
            QFile writer(payload);
            QVERIFY(writer.open(QIODevice::ReadWrite));
            QVERIFY(!StartableWhileHeld(payload, &why));
        }

        // Another peer downloads it from the player alone; the payload stays
        // startable at every look while the player reads it for that peer.
        CTorrentEngine* other = m_swarm.AddPeer(QStringLiteral("127.0.0.4"));
        QVERIFY2(other, qPrintable(m_swarm.Error()));
        const QString otherFolder = m_swarm.NewFolder(QStringLiteral("other"));
        QVERIFY2(AddTorrentTo(other, m_swarm.TorrentPath(), otherFolder, &name, &error), qPrintable(error));
        int looks = 0;
        bool startable = true;
        QVERIFY2(m_swarm.WaitFor([&] {
            ++looks;
            startable = startable && StartableWhileHeld(payload, &why);
            return !startable || other->GetStatus().state == TorrentState::Seeding;
        }),
                 qPrintable(StatusSummary(other)));
        QVERIFY2(startable, qPrintable(QStringLiteral("while seeding, look %1: %2").arg(looks).arg(why)));
        QVERIFY2(m_swarm.SeedsTheSameFile(other, otherFolder), qPrintable(m_swarm.Error()));
        QVERIFY2(player->GetStatus().totalUploaded >= m_swarm.PayloadSize(), qPrintable(StatusSummary(player)));
        QVERIFY2(StartableWhileHeld(payload, &why), qPrintable(QStringLiteral("after seeding: ") + why));
    }

private:
    CSwarmFixture m_swarm{WithoutFixtureSeeder()};
};

QUILLFEN_TEST_GUILESS_MAIN(TestEnginePayloadHandles)
#include "tst_engine_payload_handles.moc"
