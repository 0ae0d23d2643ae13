// The whole program in-process (CQuillfenApp::InitInstance with a loopback
// engine and a scripted desktop) when things go wrong:
// - its torrent resource is invalid, truncated, not a torrent or empty: one
//   clear message, a clean end, and nothing written but "seed.dat";
// - it is closed while it verifies a large payload, twenty times in a row:
//   every run ends within two seconds of the confirmed close.
#include "PrivateRuntimeFolder.h"
#include "AppPaths.h"
#include "FailureText.h"
#include "Identity.h"
#include "LoopbackEnvironment.h"
#include "ProfileSettings.h"
#include "QuillfenApp.h"
#include "QuillfenDlg.h"
#include "ScriptedDesktop.h"
#include "SessionConfig.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"
#include "UiTestMain.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

CQuillfenDlg* MainDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CQuillfenDlg*>(widget)) return dialog;
    }
    return nullptr;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
}  // namespace

class TestAppReliability : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
    }

    void badTorrentResourceEndsCleanly_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<bool>("folderStored");
        QTest::addColumn<QString>("message");  // the whole message, or its start when it ends in "："
        const QString addFailed = Utf8(u8"下载任务添加失败，程序将退出。\n");
        QTest::newRow("garbage") << ":/bad-torrents/garbage" << true << addFailed + Utf8(u8"种子文件已损坏：");
        QTest::newRow("truncated") << ":/bad-torrents/truncated" << true << addFailed + Utf8(u8"种子文件已损坏：");
        QTest::newRow("truncated, first run") << ":/bad-torrents/truncated" << false
                                              << addFailed + Utf8(u8"种子文件已损坏：");
        QTest::newRow("bencoded, not a torrent") << ":/bad-torrents/no-pieces" << true
                                                 << addFailed + Utf8(u8"种子文件无效：");
        QTest::newRow("empty") << ":/bad-torrents/empty" << true << Utf8(u8"种子文件资源锁定失败！");
    }
    void badTorrentResourceEndsCleanly()
    {
        QFETCH(QString, resource);
        QFETCH(bool, folderStored);
        QFETCH(QString, message);
        QTemporaryDir root;
        const QString temp = QDir(root.path()).filePath(QStringLiteral("temp"));
        const QString downloads = QDir(root.path()).filePath(QStringLiteral("downloads"));
        QDir().mkpath(temp);
        QDir().mkpath(downloads);
        const CProfileSettings settings;
        settings.WriteDownloadDir(folderStored ? downloads : QString());

        CScriptedDesktop desktop;
        desktop.folderAnswers = {downloads};
        CTorrentEngine* engine = nullptr;
        bool released = false;
        CQuillfenApp::Environment environment = Environment(temp);
        environment.torrentResource = resource;
        environment.engineLife = [&](CTorrentEngine* alive) {
            engine = alive;
            released = released || !alive;
        };
        CQuillfenApp app(environment);
        QCOMPARE(app.InitInstance(), CQuillfenApp::ExitFailed);  // a failure, not an ordinary end

        QCOMPARE(desktop.messages.size(), 1);
        const CScriptedDesktop::Message& shown = desktop.messages.first();
        QCOMPARE(shown.icon, CDesktop::Icon::Stop);
        QCOMPARE(shown.buttons, CDesktop::Buttons::Ok);
        if (message.endsWith(Utf8(u8"："))) {
            QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
            QVERIFY2(shown.text.contains(QDir::toNativeSeparators(QDir(temp).filePath(QStringLiteral("seed.dat")))),
                     qPrintable(shown.text));
        } else {
            QCOMPARE(shown.text, message);
        }
        QCOMPARE(desktop.folderTitles.size(), folderStored ? 0 : 1);

        // Ended cleanly: the session, when one was made, is gone again.
        QVERIFY(!engine);
        QCOMPARE(released || message == Utf8(u8"种子文件资源锁定失败！"), true);
        // Nothing written but seed.dat, which holds the resource as it is.
        QFile original(resource);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        if (bytes.isEmpty()) {
            QCOMPARE(Entries(temp), QStringList());
        } else {
            QCOMPARE(Entries(temp), QStringList{QStringLiteral("seed.dat")});
            QFile seed(QDir(temp).filePath(QStringLiteral("seed.dat")));
            QVERIFY(seed.open(QIODevice::ReadOnly));
            QCOMPARE(seed.readAll(), bytes);
        }
        QCOMPARE(Entries(downloads), QStringList());
        QCOMPARE(settings.ReadDownloadDir(), folderStored ? downloads : QString());
    }

    // A large payload file (8 GiB, sparse) that the engine finds complete:
    // the dialog starts verifying it, and the user confirms closing at once.
    // Twenty runs, each ending within two seconds of the close, session
    // included, where hashing the whole file would take several seconds.
    // The torrent describes only the file's first 4 MiB, so that the engine's
    // own check at each start is quick; the verification reads it all.
    void closingDuringVerificationOfALargePayload()
    {
        QTemporaryDir root;
        const QString downloads = QDir(root.path()).filePath(QStringLiteral("downloads"));
        QDir().mkpath(downloads);
        const QString payload = QDir(downloads).filePath(QStringLiteral("large-payload.bin"));
        QFile file(payload);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(4 << 20));
        file.close();
        TorrentMakeOptions options;
        options.pieceLength = 1 << 20;
        const auto made = MakeTorrent(payload, options);
        QVERIFY2(made, qPrintable(FailureText(made)));
        const QByteArray torrent = made.Value();
        QVERIFY(file.resize(qint64(8) << 30));
        const QString torrentFile = QDir(root.path()).filePath(QStringLiteral("large.torrent"));
        {
            QFile out(torrentFile);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(torrent), torrent.size());
        }
        CProfileSettings().WriteDownloadDir(downloads);

        qint64 slowestMs = 0;
        for (int run = 1; run <= 20; ++run) {
            const QString temp = QDir(root.path()).filePath(QStringLiteral("temp%1").arg(run));
            QDir().mkpath(temp);
            CScriptedDesktop desktop;
            desktop.defaultMessageAnswer = CDesktop::Answer::Ok;  // "close?" is answered OK
            CQuillfenApp::Environment environment = Environment(temp);
            environment.torrentResource = torrentFile;

            bool closedWhileVerifying = false;
            bool gaveUp = false;
            QElapsedTimer sinceStart;
            QElapsedTimer sinceClose;
            sinceStart.start();
            QTimer watcher;
            watcher.setInterval(10);
            QObject::connect(&watcher, &QTimer::timeout, [&] {
                CQuillfenDlg* dialog = MainDialog();
                if (!dialog) return;
                if (dialog->IsVerifying()) {
                    closedWhileVerifying = true;
                } else if (sinceStart.elapsed() < 120000) {
                    return;
                } else {
                    gaveUp = true;
                }
                watcher.stop();
                sinceClose.start();
                dialog->close();  // the close button: asks, and the answer is OK
            });
            watcher.start();
            CQuillfenApp app(environment);
            app.InitInstance();
            const qint64 exitMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;

            QVERIFY2(!gaveUp, qPrintable(QStringLiteral("run %1: the verification never started").arg(run)));
            QVERIFY(closedWhileVerifying);
            QVERIFY(!MainDialog());
            QCOMPARE(desktop.messageTexts(), QStringList{Utf8(u8"你确定需要退出下载吗？")});
            QCOMPARE(QFileInfo(payload).size(), qint64(8) << 30);
            QVERIFY(exitMs >= 0);
            slowestMs = std::max(slowestMs, exitMs);
            QVERIFY2(exitMs <= 2000, qPrintable(QStringLiteral("run %1 ended %2 ms after the close").arg(run).arg(exitMs)));
            qInfo("run %d: closed %lld ms after the start, while verifying; ended %lld ms after the close", run,
                  sinceStart.elapsed() - exitMs, exitMs);
        }
        qInfo("the slowest run ended %lld ms after the close", slowestMs);
    }

private:
    static CQuillfenApp::Environment Environment(const QString& tempDir)
    {
        // "seed.dat" goes only into a folder of the user's own that nobody else can reach.
        QFile::setPermissions(tempDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return LoopbackEnvironment(tempDir, QStringLiteral("reliability"));
    }

    CPrivateRuntimeFolder m_runtime;
};

QUILLFEN_UI_TEST_MAIN(TestAppReliability)
#include "tst_app_reliability.moc"
