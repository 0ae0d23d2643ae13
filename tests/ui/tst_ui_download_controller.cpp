// The download's flow without a window or a session: snapshots into what the
// window shows, the change of folder, the speed box's rates and the folder on
// record, against a scripted engine.
#include "AppPaths.h"
#include "DownloadController.h"
#include "ScriptedPayloadEngine.h"
#include "TestMain.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
using View = CDownloadController::StatusView;
using Step = CDownloadController::FolderStep;

// Tests the controller behind the window by playing the engine's part: a slot builds a
// ControllerRig, adds the payload, sends the engine's signals itself and reads what the controller
// emitted. The scripted engine notes the calls it gets, and the rig notes the views and
// completions, so both sides of the controller can be compared. The folder and payload name on
// record are kept behind GetAppPaths(), outside the rig. A refresh must be started before
// snapshots count, and a move takes effect on the engine's report, not on the request.
PayloadStatus Snapshot(TorrentState state, float progress = 0.0f)
{
    PayloadStatus status;
    status.state = state;
    status.progress = progress;
    return status;
}
}  // namespace

// A controller over a scripted engine whose payload was added into 'downloads'.
struct ControllerRig {
    QTemporaryDir root;
    // Uses root, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    QString downloads = QDir(root.path()).filePath(QStringLiteral("downloads"));
    CScriptedPayloadEngine engine;
    // Declared after the engine it points to, so it is built later and destroyed earlier, and the
    // pointer holds for the controller's whole life.
    CDownloadController controller{&engine};
    QList<View> shown;
    QList<std::pair<int, QString>> completions;

    ControllerRig()
    {
        QDir().mkpath(downloads);
        // These records outlive a rig. Clearing them gives the rows for a failed add an empty
        // value to compare with, and not one left by an earlier row.
        GetAppPaths()->write(CAppPaths::szDownloadDir, QString());
        GetAppPaths()->write(CAppPaths::szPayloadName, QString());
        // Connected without a context object, the lambda runs directly within the emit, so the
        // list is filled by the time the emit returns. It captures this, so the rig must stay
        // where it was built.
        QObject::connect(&controller, &CDownloadController::statusShown, [this](const View& view) { shown << view; });
        QObject::connect(&controller, &CDownloadController::completionDue,
                         [this](int numFiles, const QString& path) { completions.push_back({numFiles, path}); });
    }
    // AddPayload returns the failure as text, and an empty text means success.
    bool Add() { return controller.AddPayload(QStringLiteral("seed.torrent"), downloads).isEmpty(); }
    QString PayloadPath() const { return QDir(downloads).filePath(engine.payloadName); }
    QString FolderOnRecord() const { return GetAppPaths()->read(CAppPaths::szDownloadDir); }
};

// Lets QVariant carry the state, which the test data columns and QFETCH rely on. The macro has to
// stand at global scope, before the first use.
Q_DECLARE_METATYPE(TorrentState)

class TestDownloadController : public QObject {
    Q_OBJECT
private slots:
    // Each snapshot is shown whole; the first that finds the payload seeding
    // where it rests ends the refresh and hands over, once.
    void snapshotsIntoTheWindow_data()
    {
        QTest::addColumn<TorrentState>("state");
        QTest::addColumn<float>("progress");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("checking") << TorrentState::CheckingFiles << 0.25f << false
                                  << Utf8(u8"正在检查已经下载过的内容，准备继续下载....") << 25 << false;
        QTest::newRow("downloading, percent truncated")
            << TorrentState::Downloading << 0.999f << false
            << Utf8(u8"文件大小： 0.0B   已下载： 0.0B   下载速度： 0.0B   Peers：0") << 99 << false;
        // All data is there at 100 percent, yet completion waits for Seeding.
        QTest::newRow("finished is not yet complete")
            << TorrentState::Finished << 1.0f << false << Utf8(u8"下载完毕！") << 100 << false;
        QTest::newRow("seeding") << TorrentState::Seeding << 1.0f << false
                                 << Utf8(u8"您已下载完毕！正在做种造福他人 ;)") << 100 << true;
        // The line and the percentage are the same as in the row above; the move alone holds
        // completion back, since the path handed over would not be where the payload comes to
        // rest.
        QTest::newRow("seeding while being moved")
            << TorrentState::Seeding << 1.0f << true << Utf8(u8"您已下载完毕！正在做种造福他人 ;)") << 100 << false;
    }
    void snapshotsIntoTheWindow()
    {
        QFETCH(TorrentState, state);
        QFETCH(float, progress);
        QFETCH(bool, moving);
        QFETCH(QString, statusLine);
        QFETCH(int, percent);
        QFETCH(bool, handedOver);
        ControllerRig rig;
        // Differs from the engine's default of 1, so the count handed over is seen to come from
        // the engine.
        rig.engine.numFiles = 2;
        QVERIFY(rig.Add());
        rig.controller.StartRefreshing();
        rig.engine.moving = moving;

        // The test sends the engine's signal itself. The controller is expected to react within
        // the emit, so the checks follow without waiting.
        emit rig.engine.statusUpdated(Snapshot(state, progress));
        QCOMPARE(rig.shown.size(), 1);
        QCOMPARE(rig.shown[0].location, QDir::toNativeSeparators(rig.PayloadPath()));
        QCOMPARE(rig.shown[0].statusLine, statusLine);
        QCOMPARE(rig.shown[0].percent, percent);
        // Handing over and ending the refresh go together, so the two flags are opposites in each
        // row.
        QCOMPARE(rig.controller.IsRefreshing(), !handedOver);
        QCOMPARE(rig.completions.size(), handedOver ? 1 : 0);
        if (handedOver) {
            QCOMPARE(rig.completions[0].first, 2);
            QCOMPARE(rig.completions[0].second, rig.PayloadPath());
        }

        // The next snapshot is shown only while the refresh lasts, and
        // completion is never handed over twice.
        rig.engine.moving = false;
        // For "seeding" the refresh is already over: this snapshot is ignored and shown stays at
        // 1. For the other rows it is the second view and the first to complete. Both ways end
        // with one completion.
        emit rig.engine.statusUpdated(Snapshot(TorrentState::Seeding, 1.0f));
        QCOMPARE(rig.shown.size(), handedOver ? 1 : 2);
        QCOMPARE(rig.completions.size(), 1);
        QVERIFY(!rig.controller.IsRefreshing());
    }

    void nothingIsShownBeforeTheRefreshStartsOrAfterItStops()
    {
        ControllerRig rig;
        QVERIFY(rig.Add());
        // A snapshot that comes before the start is dropped, not kept: after the start and one
        // more snapshot, shown holds 1 view and not 2.
        emit rig.engine.statusUpdated(Snapshot(TorrentState::Downloading));
        QVERIFY(rig.shown.isEmpty());
        rig.controller.StartRefreshing();
        rig.controller.StartRefreshing();  // still one refresh
        emit rig.engine.statusUpdated(Snapshot(TorrentState::Downloading));
        QCOMPARE(rig.shown.size(), 1);
        rig.controller.StopRefreshing();
        // Seeding would complete the download if the refresh were running, so this also shows that
        // stopping cuts off the handover.
        emit rig.engine.statusUpdated(Snapshot(TorrentState::Seeding, 1.0f));
        QCOMPARE(rig.shown.size(), 1);
        QVERIFY(rig.completions.isEmpty());
    }

    // The folder on record is the one the engine took, never merely the one asked for.
    void addingRecordsTheFolderTheEngineTook_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("otherSpelling");
        QTest::newRow("added") << false << false;
        QTest::newRow("added, the engine spells the folder its way") << false << true;
        QTest::newRow("not added") << true << false;
    }
    void addingRecordsTheFolderTheEngineTook()
    {
        QFETCH(bool, fails);
        QFETCH(bool, otherSpelling);
        ControllerRig rig;
        if (fails) rig.engine.addFails = EngineError{EngineError::Kind::TorrentCorrupt, QStringLiteral("seed.torrent"), {}};
        // "/." names the same folder in another string. The records are compared as text, so
        // storing the folder asked for instead of the one taken would be noticed.
        if (otherSpelling) rig.engine.savePathTaken = rig.downloads + QStringLiteral("/.");
        const QString failure = rig.controller.AddPayload(QStringLiteral("seed.torrent"), rig.downloads);
        // The engine is asked in the failing row too; the failure is its answer and not a check
        // made beforehand.
        QCOMPARE(rig.engine.addedTorrents, QStringList{QStringLiteral("seed.torrent")});
        QCOMPARE(failure.isEmpty(), !fails);
        QCOMPARE(rig.FolderOnRecord(), fails ? QString() : rig.engine.SavePath());
        QCOMPARE(GetAppPaths()->read(CAppPaths::szPayloadName), fails ? QString() : rig.engine.payloadName);
    }

    // What choosing a folder leads to: the question, or a refusal when a
    // file of the payload's name is there already and it is not the
    // payload's own folder (however it is spelled).
    void choosingAFolder_data()
    {
        QTest::addColumn<QString>("chosen");  // %1: the root, holding "downloads"
        QTest::addColumn<bool>("fileOfThePayloadsName");
        QTest::addColumn<bool>("refused");
        // The three columns are the folder chosen, whether a file of the payload's name is put
        // there, and whether a refusal follows. Only the second row refuses: the file is there and
        // the folder is not the payload's own.
        QTest::newRow("another folder") << "%1/elsewhere" << false << false;
        QTest::newRow("another folder holding the name") << "%1/elsewhere" << true << true;
        QTest::newRow("own folder as it is") << "%1/downloads" << true << false;
        QTest::newRow("own folder, trailing separator") << "%1/downloads/" << true << false;
        QTest::newRow("own folder through its parent") << "%1/downloads/../downloads" << true << false;
#ifndef Q_OS_WIN
        // (Windows' links to folders are shortcut files, followed by its folder dialog.)
        QTest::newRow("own folder through a link") << "%1/link" << true << false;
#endif
    }
    void choosingAFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, fileOfThePayloadsName);
        QFETCH(bool, refused);
        ControllerRig rig;
        QVERIFY(rig.Add());
        const QString folder = chosen.arg(rig.root.path());
        QVERIFY(QDir().mkpath(QDir(rig.root.path()).filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(rig.downloads, QDir(rig.root.path()).filePath(QStringLiteral("link"))));
        if (fileOfThePayloadsName) {
            // Opening for writing creates an empty file; the name is what counts, not the
            // contents. In the rows for the own folder it lands in "downloads", where it stands
            // for the payload itself.
            QFile file(QDir(folder).filePath(rig.engine.payloadName));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // Planning returns the kind of step and its text, and leaves carrying it out to the
        // caller.
        const Step step = rig.controller.PlanFolderChange(folder);
        if (refused) {
            QCOMPARE(step.kind, Step::Kind::Refuse);
            QCOMPARE(step.text, Utf8(u8"所选目录中已经有一个名为“payload.bin”的文件，为了不覆盖它，下载保存目录没有改变：\n") +
                                    QDir::toNativeSeparators(folder));
        } else {
            QCOMPARE(step.kind, Step::Kind::Ask);
            // The question shows both folders as they are spelled, while the refusal above turns
            // the chosen one into native separators.
            QCOMPARE(step.text, Utf8(u8"你确定需要将下载保存目录从") + rig.downloads + Utf8(u8"\n修改为 ") + folder +
                                    Utf8(u8" 吗?\n(已经下载的部分会自动转移到新目录中)"));
        }
        QVERIFY(rig.engine.movesAsked.isEmpty());  // only a yes moves anything
        QCOMPARE(rig.FolderOnRecord(), rig.downloads);
    }

    // After a yes, the folder on record follows the engine's report only.
    void movingAfterYes_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("move reported done") << true;
        QTest::newRow("move reported failed") << false;
    }
    void movingAfterYes()
    {
        QFETCH(bool, confirmed);
        ControllerRig rig;
        QVERIFY(rig.Add());
        QSignalSpy location(&rig.controller, &CDownloadController::locationShown);
        QSignalSpy failed(&rig.controller, &CDownloadController::moveFailed);
        const QString target = QDir(rig.root.path()).filePath(QStringLiteral("new place"));

        // MoveInto passes the folder on to the engine and returns with the record unchanged. The
        // record changes when the report arrives, so a failed move needs nothing undone.
        rig.controller.MoveInto(target);
        QCOMPARE(rig.engine.movesAsked, QStringList{target});
        QCOMPARE(rig.FolderOnRecord(), rig.downloads);

        if (confirmed) {
            emit rig.engine.storageMoved(target);
            QCOMPARE(rig.FolderOnRecord(), target);
            QCOMPARE(location.size(), 1);
            // The location shown is the payload's path, the folder with the torrent's name added,
            // while the record holds the folder alone.
            QCOMPARE(location[0][0].toString(), QDir::toNativeSeparators(QDir(target).filePath(rig.engine.payloadName)));
            QVERIFY(failed.isEmpty());
        } else {
            // The kind decides the words in brackets: DiskFull becomes the phrase for a full disk.
            // The description is empty and not needed for it.
            emit rig.engine.storageMoveFailed(target, EngineError{EngineError::Kind::DiskFull, target, {}});
            QCOMPARE(rig.FolderOnRecord(), rig.downloads);
            QVERIFY(location.isEmpty());
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed[0][0].toString(),
                     Utf8(u8"下载的文件无法转移到新目录（磁盘空间不足），下载仍保存在原来的目录中：\n") +
                         QDir::toNativeSeparators(target));
        }
    }

    void speedBoxPositionsSetRates_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("rates");
        // Positions 0 to 6 match the seven entries of the speed box, in bytes per second: 200 *
        // 1024 is 204800 and 10 * 1024 is 10240.
        QTest::newRow("no limit") << 0 << QList<int>{999999999};
        QTest::newRow("200k") << 1 << QList<int>{204800};
        QTest::newRow("10k") << 6 << QList<int>{10240};
        // -1 is what a QComboBox reports when nothing is selected. It and 7, one past the last
        // entry, must not reach the engine.
        QTest::newRow("no selection") << -1 << QList<int>{};
        QTest::newRow("past the end") << 7 << QList<int>{};
    }
    void speedBoxPositionsSetRates()
    {
        QFETCH(int, position);
        QFETCH(QList<int>, rates);
        ControllerRig rig;
        rig.controller.OnSpeedPosition(position);
        // Comparing the whole list also shows that a valid position leads to one call and not
        // several.
        QCOMPARE(rig.engine.rateLimits, rates);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestDownloadController)
#include "tst_ui_download_controller.moc"
