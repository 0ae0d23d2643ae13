// The engine in a real swarm on loopback: opentracker, a seeding engine on
// 127.0.0.2 and the engine under test on its own address, downloading the
// sample payload to the end, after a restart, and while it is moved.
#include "AppPaths.h"
#include "Identity.h"
#include "StatusText.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {
QString U(const char8_t* text) { return QString::fromUtf8(text); }

bool IsProgressLine(const QString& text)
{
    static const QRegularExpression line(
        U(u8R"(^文件大小：[ \d.]{4,}[KMG]?B   已下载：[ \d.]{4,}[KMG]?B   下载速度：[ \d.]{4,}[KMG]?B   Peers：\d+$)"));
    return line.match(text).hasMatch();
}

const QStringList& FixedTexts()
{
    static const QStringList texts{U(u8"正在检查队列...."), U(u8"正在检查已经下载过的内容，准备继续下载...."),
                                   U(u8"下载完毕！"), U(u8"您已下载完毕！正在做种造福他人 ;)")};
    return texts;
}

// A rate that makes the download last a few seconds, so that its middle can
// be observed; the loopback settings put local peers under the limits.
constexpr int kSlowRate = 1024 * 1024;
constexpr int kNoLimit = 999999999;
}  // namespace

class TestEngineSwarm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_swarm.Start(), qPrintable(m_swarm.Error())); }

    // From an empty folder to seeding: the file equals the seeded one, the
    // payload's name is recorded, and every status line on the way is one of
    // the program's texts.
    void downloadsToSeeding()
    {
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        peer->SetRateLimits(kSlowRate);
        const QString folder = m_swarm.NewFolder(QStringLiteral("first"));
        GetAppPaths()->write(CAppPaths::szDownloadDir, folder);
        QString error;
        QVERIFY2(peer->AddPayloadTorrent(m_swarm.TorrentPath(), &error), qPrintable(error));
        QCOMPARE(GetAppPaths()->read(CAppPaths::szPayloadName), Identity::InstallerName());

        QStringList seen;
        const bool seeding = m_swarm.WaitFor([&] {
            const QString text = peer->GetStatusText();
            if (seen.isEmpty() || seen.back() != text) seen.append(text);
            return peer->GetStatus().state == TorrentState::Seeding;
        });
        QVERIFY2(seeding, qPrintable(seen.join(QLatin1Char('\n'))));
        for (const QString& text : seen)
            QVERIFY2(FixedTexts().contains(text) || IsProgressLine(text), qPrintable(text));
        QVERIFY2(std::any_of(seen.begin(), seen.end(), IsProgressLine), qPrintable(seen.join(QLatin1Char('\n'))));
        QCOMPARE(seen.back(), U(u8"您已下载完毕！正在做种造福他人 ;)"));

        QVERIFY(CSwarmFixture::SameContents(GetAppPaths()->payloadPath(), m_swarm.SeedPayloadPath()));
        const PayloadStatus status = peer->GetStatus();
        QCOMPARE(status.totalDone, m_swarm.PayloadSize());
        QCOMPARE(status.totalSize, m_swarm.PayloadSize());
        QCOMPARE(ProgressPercent(status.progress), 100);
        QVERIFY(!status.stoppedOnError);
        m_swarm.RemovePeer(peer);
    }

    // No resume data is kept: a second run over a half-downloaded folder
    // checks what is there, keeps it, and downloads only the rest.
    void restartChecksWhatIsThereAndCompletes()
    {
        const QString address = QStringLiteral("127.0.0.4");
        const QString folder = m_swarm.NewFolder(QStringLiteral("restart"));
        CTorrentEngine* first = m_swarm.AddPeer(address);
        QVERIFY2(first, qPrintable(m_swarm.Error()));
        first->SetRateLimits(kSlowRate);
        QString error;
        QVERIFY2(first->AddTorrent(m_swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return first->GetStatus().progress >= 0.4f; }),
                 qPrintable(first->GetStatusText()));
        const qint64 doneBefore = first->GetStatus().totalDone;
        QVERIFY(doneBefore < m_swarm.PayloadSize());
        m_swarm.RemovePeer(first);

        CTorrentEngine* second = m_swarm.AddPeer(address);
        QVERIFY2(second, qPrintable(m_swarm.Error()));
        second->SetRateLimits(kSlowRate);
        QVERIFY2(second->AddTorrent(m_swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        const TorrentState firstState = second->GetStatus().state;
        QVERIFY2(firstState == TorrentState::QueuedForChecking || firstState == TorrentState::CheckingFiles,
                 qPrintable(second->GetStatusText()));

        // Once checked, the data of the first run counts as done (pieces
        // that were only partly written are fetched again).
        qint64 doneAfterCheck = -1;
        QVERIFY(m_swarm.WaitFor([&] {
            const PayloadStatus status = second->GetStatus();
            if (status.state != TorrentState::Downloading && status.state != TorrentState::Seeding) return false;
            doneAfterCheck = status.totalDone;
            return true;
        }));
        QVERIFY2(doneAfterCheck >= doneBefore - 2 * 64 * 1024,
                 qPrintable(QStringLiteral("%1 done before, %2 after the check").arg(doneBefore).arg(doneAfterCheck)));

        second->SetRateLimits(kNoLimit);
        QVERIFY2(m_swarm.WaitFor([&] { return second->GetStatus().state == TorrentState::Seeding; }),
                 qPrintable(second->GetStatusText()));
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(m_swarm.PayloadName()), m_swarm.SeedPayloadPath()));
        m_swarm.RemovePeer(second);
    }

    // The payload is moved while it downloads: the call returns at once, the
    // download completes in the new folder and the old one keeps nothing.
    void relocationMidDownloadCompletesInTheNewFolder()
    {
        const QString oldFolder = m_swarm.NewFolder(QStringLiteral("old"));
        const QString newFolder = m_swarm.NewFolder(U(u8"新的 目录"));
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.5"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        peer->SetRateLimits(kSlowRate);
        QString error;
        QVERIFY2(peer->AddTorrent(m_swarm.TorrentPath(), oldFolder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return peer->GetStatus().progress >= 0.2f; }), qPrintable(peer->GetStatusText()));
        QVERIFY(peer->GetStatus().state == TorrentState::Downloading);

        peer->MoveStorage(newFolder);
        QVERIFY(m_swarm.WaitFor([&] { return peer->SavePath() == newFolder; }, 30000));
        peer->SetRateLimits(kNoLimit);
        QVERIFY2(m_swarm.WaitFor([&] { return peer->GetStatus().state == TorrentState::Seeding; }),
                 qPrintable(peer->GetStatusText()));

        QVERIFY(CSwarmFixture::SameContents(QDir(newFolder).filePath(m_swarm.PayloadName()), m_swarm.SeedPayloadPath()));
        QVERIFY(!QFileInfo::exists(QDir(oldFolder).filePath(m_swarm.PayloadName())));
        QCOMPARE(peer->SavePath(), newFolder);
        m_swarm.RemovePeer(peer);
    }

    // A payload with a name beyond any one code page, downloaded into such a
    // folder, lands under exactly those names.
    void unicodeNamesSurviveTheSwarm()
    {
        CSwarmFixture::Options options;
        options.payloadName = U(u8"Brantoria 客户端 Ünïcödé 😀.exe");
        options.payloadSize = 1 << 20;
        CSwarmFixture swarm(options);
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.6"));
        QVERIFY2(peer, qPrintable(swarm.Error()));
        const QString folder = swarm.NewFolder(U(u8"下载 ß Ω 🎮"));
        GetAppPaths()->write(CAppPaths::szDownloadDir, folder);
        QString error;
        QVERIFY2(peer->AddPayloadTorrent(swarm.TorrentPath(), &error), qPrintable(error));
        QCOMPARE(GetAppPaths()->read(CAppPaths::szPayloadName), options.payloadName);
        QVERIFY2(swarm.WaitFor([&] { return peer->GetStatus().state == TorrentState::Seeding; }),
                 qPrintable(peer->GetStatusText()));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{options.payloadName});
        QVERIFY(CSwarmFixture::SameContents(GetAppPaths()->payloadPath(), swarm.SeedPayloadPath()));
    }

private:
    CSwarmFixture m_swarm;
};

QUILLFEN_TEST_GUILESS_MAIN(TestEngineSwarm)
#include "tst_engine_swarm.moc"
