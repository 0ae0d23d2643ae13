// Completion: the hand-over at the first seeding tick, the verification on
// its worker thread, the verdicts and the installer launch.
#include "AppPaths.h"
#include "TorrentEngine.h"
#include "DialogFixture.h"
#include "Identity.h"
#include "QuillfenDlg.h"
#include "ResourceIds.h"
#include "SamplePayload.h"
#include "TorrentEngine.h"
#include "UiTestMain.h"
#include "Utf8Text.h"

#include <QPushButton>

using namespace ResourceId;

namespace {
// These texts are compared in full with the information label or the message box, so a change of
// wording in the dialog has to be made here too.
const QString kVerifying = Utf8(u8"下载完毕，正在校验文件....");
const QString kSucceeded = Utf8(u8"文件下载完毕，并已校验成功！");
const QString kQuestion = Utf8(u8"文件下载完毕并已校验成功，您现在需要开始安装吗？");
const QString kFailed = Utf8(u8"文件下载完毕，但是校验失败！文件可能遭到篡改，请到官网下载。");

// Runs the dialog up to the seeding tick, which the test makes itself so
// that it can look at the dialog before the verdict arrives.
bool RunToHandOver(CDialogFixture& f)
{
    // InitDialog gives null when the initialisation fails. The dialog must exist before the wait,
    // because its initialisation is what adds the torrent.
    if (!f.InitDialog()) return false;
    // The engine's signals are held back during the wait. Otherwise the dialog could take the
    // seeding status itself and be past the hand-over before the test looks.
    if (!f.WaitForSeedingUnseenByDialog()) return false;
    f.dialog->RefreshStatus(f.engine->GetStatus());
    return true;
}
}  // namespace

class TestUiCompletion : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test of the class, so a build with another profile skips them all,
    // including those that use a payload of their own.
    void init()
    {
        if (Identity::BuildProfile() != Identity::Profile::Sample)
            QSKIP("the matching payload is the sample payload of the sample build");
    }

    void matchingPayloadIsVerifiedAndOkStartsTheInstaller()
    {
        CDialogFixture f;
        QVERIFY(f.UseSamplePayload());
        // The note looked for at the end is written by the installer itself, so here the program
        // has to run and not just be recorded.
        f.desktop.reallyStart = true;
        // Set before the hand-over, because the question comes as soon as the verdict is in and
        // needs its answer ready.
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        QVERIFY(RunToHandOver(f));
        // Read straight after the tick, before the test waits for anything, so the label still
        // shows the step between download and verdict.
        QCOMPARE(f.LabelText(IDC_INFO), kVerifying);
        QVERIFY(!f.dialog->IsRefreshing());
        QVERIFY(!f.dialog->GetDlgItem(IDC_INSTALL)->isEnabled());

        // The verdict comes from a worker thread. The macro keeps events running while it polls
        // the label, so the result can reach the dialog.
        QTRY_COMPARE_WITH_TIMEOUT(f.LabelText(IDC_INFO), kSucceeded, 30000);
        QVERIFY(f.dialog->GetDlgItem(IDC_INSTALL)->isEnabled());
        QCOMPARE(f.desktop.messages.size(), 1);
        QCOMPARE(f.desktop.messages[0].text, kQuestion);
        QCOMPARE(f.desktop.messages[0].buttons, CDesktop::Buttons::OkCancel);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Information);
        QCOMPARE(f.desktop.messages[0].owner, f.dialog.get());

        QCOMPARE(f.desktop.starts.size(), 1);
        QCOMPARE(f.desktop.starts[0].workingFolder, f.downloadDir);
        // With a single file the installer lies directly in the download folder, which is also the
        // working folder.
        QCOMPARE(f.desktop.starts[0].program, f.downloadDir + QLatin1Char('/') + Identity::InstallerName());
        // The sample installer leaves a note beside itself when it runs.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(f.downloadDir).filePath(SampleInstallerMarkerName())), 10000);
    }

    void cancelThenEveryPressStartsTheInstallerAgain()
    {
        CDialogFixture f;
        QVERIFY(f.UseSamplePayload());
        f.desktop.messageAnswers = {CDesktop::Answer::Cancel};
        QVERIFY(RunToHandOver(f));
        QTRY_COMPARE_WITH_TIMEOUT(f.LabelText(IDC_INFO), kSucceeded, 30000);
        // The success text stands although the user declined: Cancel holds back the start, not the
        // verdict.
        QVERIFY(f.desktop.starts.isEmpty());
        auto* install = qobject_cast<QPushButton*>(f.dialog->GetDlgItem(IDC_INSTALL));
        QVERIFY(install->isEnabled());
        QTest::mouseClick(install, Qt::LeftButton);
        QTest::mouseClick(install, Qt::LeftButton);
        // Two presses give two starts, so the button stays usable after the first one.
        QCOMPARE(f.desktop.starts.size(), 2);
        for (const auto& start : f.desktop.starts) QCOMPARE(start.workingFolder, f.downloadDir);
    }

    void mismatchShowsTheFailureTextAndKeepsTheButtonDisabled()
    {
        CDialogFixture f;
        // 2 << 20 is 2097152 bytes. The content is not the build's payload, so the download
        // completes but the digest differs.
        QVERIFY(f.UseOwnPayload(2 << 20));
        QVERIFY(RunToHandOver(f));
        QCOMPARE(f.LabelText(IDC_INFO), kVerifying);
        QTRY_COMPARE_WITH_TIMEOUT(f.LabelText(IDC_INFO), kFailed, 30000);
        QVERIFY(!f.dialog->GetDlgItem(IDC_INSTALL)->isEnabled());
        // A mismatch is told in the label alone: no question that could lead to a start, and no
        // warning box.
        QVERIFY(f.desktop.messages.isEmpty());
        QVERIFY(f.desktop.starts.isEmpty());
    }

    void payloadGoneBeforeTheCheckWarnsThenFails()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        QVERIFY(f.WaitForSeedingUnseenByDialog());
        const QString path = GetAppPaths()->payloadPath();
        // Removed after the engine has checked it and reports seeding, so the hand-over still
        // takes place and the verification is the first to miss the file.
        QVERIFY(QFile::remove(path));
        f.dialog->RefreshStatus(f.engine->GetStatus());
        QTRY_COMPARE_WITH_TIMEOUT(f.LabelText(IDC_INFO), kFailed, 30000);
        QCOMPARE(f.desktop.messages.size(), 1);
        // The warning ends with the full path, and the failure text in the label follows as it
        // does for a mismatch.
        QCOMPARE(f.desktop.messages[0].text, QStringLiteral("文件打开失败，校验不成功！\n") + path);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Warning);
        // This warning has no owner window, unlike the question after a success, which belongs to
        // the dialog.
        QVERIFY(f.desktop.messages[0].owner == nullptr);
    }

    void severalFilesSucceedAtOnceAndStartInThePayloadFolder()
    {
        CDialogFixture f;
        QVERIFY(f.UseTwoFilePayload());
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        QVERIFY(RunToHandOver(f));
        // No hashing: the success and the question come within the tick.
        QCOMPARE(f.LabelText(IDC_INFO), kSucceeded);
        QVERIFY(!f.dialog->IsVerifying());
        QVERIFY(f.dialog->GetDlgItem(IDC_INSTALL)->isEnabled());
        QCOMPARE(f.desktop.messageTexts(), QStringList{kQuestion});
        // A torrent of several files has a folder of its own below the download folder. The
        // installer is looked for and started there, not one level up.
        const QString payloadFolder = f.downloadDir + QLatin1Char('/') + f.payloadName;
        QCOMPARE(f.desktop.starts.size(), 1);
        QCOMPARE(f.desktop.starts[0].workingFolder, payloadFolder);
        QCOMPARE(f.desktop.starts[0].program, payloadFolder + QLatin1Char('/') + Identity::InstallerName());
    }

    void closingDuringVerificationEndsCleanly()
    {
        CDialogFixture f;
        // Large enough that the hashing is still running when the window goes.
        QVERIFY(f.UseOwnPayload(qint64(1) << 30, true));
        QVERIFY(RunToHandOver(f));
        // Makes sure the case is the intended one: if the hashing had already ended, the rest
        // would pass without testing anything.
        QVERIFY(f.dialog->IsVerifying());
        QSignalSpy quit(f.dialog.get(), &CQuillfenDlg::QuitRequested);
        // Answers the question whether to close, which is the one message counted at the end.
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        f.dialog->OnClose();
        QCOMPARE(quit.count(), 1);
        // The confirmed close is what stores the folder.
        QCOMPARE(f.settings.ReadDownloadDir(), f.downloadDir);
        // Destroys the dialog while its verification may still run; the engine and the desktop
        // live on in the fixture, so a late message would be counted.
        f.dialog.reset();
        // Nothing arrives afterwards: no verdict, no message.
        QTest::qWait(200);
        QCOMPARE(f.desktop.messages.size(), 1);
    }
};

QUILLFEN_UI_TEST_MAIN(TestUiCompletion)
#include "tst_ui_completion.moc"
