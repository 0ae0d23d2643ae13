// The main dialog over a real download from a loopback swarm: the labels and
// the progress bar follow the engine tick by tick, and the finished payload
// is handed over to completion once.
#include "AppPaths.h"
#include "Identity.h"
#include "QuillfenDlg.h"
#include "ResourceIds.h"
#include "ScriptedDesktop.h"
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "UiTestMain.h"
#include "Utf8Text.h"

#include <QLabel>
#include <QProgressBar>

using namespace ResourceId;

// Runs the dialog against a download that really takes place between two engines on the loopback
// network. The order of the set-up matters: the swarm starts, a second engine joins as the
// downloader, and the torrent path and download folder are recorded before OnInitDialog reads
// them. From then on the slot only samples the widgets until the verdict appears, and afterwards
// judges the samples, the buttons and the file on disk.
class TestUiDownload : public QObject {
    Q_OBJECT
private slots:
    void dialogFollowsARealDownloadToTheVerdict()
    {
        if (Identity::BuildProfile() != Identity::Profile::Sample)
            QSKIP("the swarm's payload is the sample payload of the sample build");
        CSwarmFixture::Options options;
        options.payloadSize = 64 << 20;  // the build's sample payload, so the verdict is a match
        // 64 MiB in pieces of 1 MiB makes 64 pieces. At the seeder's limit of 12 MiB per second
        // they need a little over five seconds.
        options.pieceLength = 1 << 20;
        CSwarmFixture swarm(options);
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        // Slow enough that several ticks see the download under way.
        swarm.Seeder()->SetRateLimits(12 << 20);
        CTorrentEngine* engine = swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(engine, qPrintable(swarm.Error()));

        CScriptedDesktop desktop;
        // A matching payload leads to one question, and Cancel turns it down.
        desktop.messageAnswers = {CDesktop::Answer::Cancel};
        const QString downloadDir = swarm.NewFolder(QStringLiteral("download"));
        GetAppPaths()->clear();
        GetAppPaths()->write(CAppPaths::szTorrentFile, swarm.TorrentPath());
        CProfileSettings settings(QStringLiteral("OrvanelTest"), QStringLiteral("quillfen-ui-download"),
                                  Identity::PayloadDigest());
        // With a folder already stored, the dialog does not open the picker.
        settings.WriteDownloadDir(downloadDir);

        CQuillfenDlg dialog(engine, settings);
        QVERIFY(dialog.OnInitDialog() == CQuillfenDlg::InitOutcome::Ready);
        auto* location = qobject_cast<QLabel*>(dialog.GetDlgItem(IDC_LOCATION));
        auto* info = qobject_cast<QLabel*>(dialog.GetDlgItem(IDC_INFO));
        auto* progress = qobject_cast<QProgressBar*>(dialog.GetDlgItem(IDC_PROGRESS));

        const QString succeeded = Utf8(u8"文件下载完毕，并已校验成功！");
        QList<int> positions;
        bool sawDownloadLine = false;
        QVERIFY(swarm.WaitFor(
            [&] {
                // A position is noted only when it differs from the last one, so the list holds
                // the bar's movements and not the number of samples.
                if (positions.isEmpty() || positions.last() != progress->value()) positions << progress->value();
                const int value = progress->value();
                // The bar must be strictly between its ends while the line with figures is
                // showing; the text alone could also appear at 0.
                if (value > 0 && value < 100 && info->text().startsWith(Utf8(u8"文件大小：")) &&
                    info->text().contains(QStringLiteral("Peers"))) {
                    sawDownloadLine = true;
                }
                return info->text() == succeeded;
            },
            120000));
        QVERIFY2(sawDownloadLine, qPrintable(info->text()));
        QVERIFY2(positions.size() >= 3, qPrintable(QStringLiteral("%1 positions").arg(positions.size())));
        // The bar may stand still or move forward, but not fall back.
        for (qsizetype i = 1; i < positions.size(); ++i) QVERIFY(positions[i] >= positions[i - 1]);
        QCOMPARE(positions.last(), 100);
        QCOMPARE(location->text(),
                 QDir::toNativeSeparators(QDir(downloadDir).filePath(Identity::InstallerName())));
        QVERIFY(dialog.GetDlgItem(IDC_INSTALL)->isEnabled());
        QVERIFY(!dialog.IsRefreshing());
        QCOMPARE(desktop.messages.size(), 1);  // the question, once
        QVERIFY(swarm.SameContents(swarm.SeedPayloadPath(), QDir(downloadDir).filePath(Identity::InstallerName())));
    }
};

QUILLFEN_UI_TEST_MAIN(TestUiDownload)
#include "tst_ui_download.moc"
