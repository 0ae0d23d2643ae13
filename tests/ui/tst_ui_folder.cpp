// Changing and opening the download folder.
#include "AppPaths.h"
#include "DialogFixture.h"
#include "ResourceIds.h"
#include "QuillfenDlg.h"
#include "TorrentEngine.h"
#include "UiTestMain.h"
#include "Utf8Text.h"

#include <QSignalSpy>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// Calls the dialog's folder handlers directly, with the fixture's desktop in place of the real
// picker and message boxes. A test queues replies in folderAnswers and messageAnswers, runs the
// handler, then reads what was asked from folderTitles and messages. Each test builds its own
// fixture, gives it a payload and only then initialises the dialog. Results are checked in places
// that need not change together: the folder on record in GetAppPaths(), the engine's save path,
// the files on disk and the stored setting.
const QString kPrompt = Utf8(u8"请选择下载保存的位置");

// The folder is made under the fixture's root, beside the download folder. mkpath also accepts a
// folder that exists already.
QString NewFolder(const CDialogFixture& f, const QString& name)
{
    const QString path = QDir(f.root.path()).filePath(name);
    QDir().mkpath(path);
    return path;
}
}  // namespace

class TestUiFolder : public QObject {
    Q_OBJECT
private slots:
    void cancelInThePickerChangesNothing()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        // No folder answer is queued, so the picker comes up once and the handler ends without
        // reaching the confirmation.
        f.dialog->OnBnClickedChangeDir();
        QCOMPARE(f.desktop.folderTitles, QStringList{kPrompt});
        QVERIFY(f.desktop.messages.isEmpty());
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
    }

    void confirmationTextAndCancelChangesNothing()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        const QString target = NewFolder(f, QStringLiteral("elsewhere"));
        f.desktop.folderAnswers = {QString(), target};  // an empty answer asks again
        f.desktop.messageAnswers = {CDesktop::Answer::Cancel};
        f.dialog->OnBnClickedChangeDir();
        // One picker for each queued answer: the empty one brings it up again, the target ends the
        // asking. Only then does the single question appear.
        QCOMPARE(f.desktop.folderTitles.size(), 2);
        QCOMPARE(f.desktop.messages.size(), 1);
        // The old folder comes first and the new one second. Both appear as the fixture spells
        // them, while the refusal of an unwritable folder uses native separators.
        QCOMPARE(f.desktop.messages[0].text,
                 Utf8(u8"你确定需要将下载保存目录从") + f.downloadDir + Utf8(u8"\n修改为 ") + target +
                     Utf8(u8" 吗?\n(已经下载的部分会自动转移到新目录中)"));
        QCOMPARE(f.desktop.messages[0].buttons, CDesktop::Buttons::OkCancel);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Question);
        QCOMPARE(f.desktop.messages[0].owner, f.dialog.get());
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        // qWait keeps the event loop running, so a move set off in spite of Cancel gets time to
        // show in the engine's path.
        QTest::qWait(300);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
    }

    void okMakesTheFolderCurrentAndMovesThePayload()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        const QString target = NewFolder(f, QStringLiteral("new place"));
        f.desktop.folderAnswers = {target};
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        f.dialog->OnBnClickedChangeDir();
        // The folder on record changes once the engine reports the move done.
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        // The handler has returned by now and the move goes on in the background; this polls until
        // the record changes. After that the engine's path can be compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(GetAppPaths()->read(CAppPaths::szDownloadDir), target, 20000);
        QCOMPARE(f.engine->SavePath(), target);
        // The label names the payload itself, not just its folder: the target path plus
        // payloadName, with native separators.
        QCOMPARE(f.LabelText(ResourceId::IDC_LOCATION), QDir::toNativeSeparators(QDir(target).filePath(f.payloadName)));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(target).filePath(f.payloadName)), 20000);
        // Stored only when closing is confirmed.
        QCOMPARE(f.settings.ReadDownloadDir(), f.downloadDir);
    }

    // Choosing the folder the payload is in, however it is spelled: the
    // question names it twice and, on OK, nothing moves and nothing else is
    // said. A later move still works, and is the only one reported.
    void choosingTheCurrentFolderMovesNothing_data()
    {
        // %1 stands for the download folder. For a root of /tmp/x the rows give /tmp/x/downloads,
        // /tmp/x/downloads/ and /tmp/x/downloads/../downloads, three spellings of one folder.
        QTest::addColumn<QString>("spelling");
        QTest::newRow("as it is") << QStringLiteral("%1");
        QTest::newRow("with a trailing separator") << QStringLiteral("%1/");
        QTest::newRow("through its parent") << QStringLiteral("%1/../downloads");
#ifndef Q_OS_WIN
        // (Windows' links to folders are shortcut files, which its folder
        // dialog follows itself before answering.)
        QTest::newRow("through a link") << QStringLiteral("link");
#endif
    }
    void choosingTheCurrentFolderMovesNothing()
    {
        QFETCH(QString, spelling);
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        // The row that goes through the parent writes this name out; under any other name it would
        // lead to a different folder.
        QCOMPARE(QFileInfo(f.downloadDir).fileName(), QStringLiteral("downloads"));
        QString chosen = spelling.arg(f.downloadDir);
        // This row has no %1 and serves as a marker. Its path is built here, as a link in the root
        // that points to the download folder.
        if (spelling == QLatin1String("link")) {
            chosen = QDir(f.root.path()).filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(f.downloadDir, chosen));
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetStatus().state == TorrentState::Seeding, 20000);
        // Set up before the first choice, so that a move started by that choice would be counted
        // too.
        QSignalSpy moved(f.engine.get(), &CTorrentEngine::storageMoved);
        f.desktop.folderAnswers = {chosen};
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        f.dialog->OnBnClickedChangeDir();
        QCOMPARE(f.desktop.messages.size(), 1);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Question);

        // A real move after it: the library reports in order, so anything
        // the first choice had set off would be reported before this one.
        const QString target = NewFolder(f, QStringLiteral("elsewhere"));
        f.desktop.folderAnswers = {target};
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        f.dialog->OnBnClickedChangeDir();
        QTRY_COMPARE_WITH_TIMEOUT(GetAppPaths()->read(CAppPaths::szDownloadDir), target, 20000);
        // One report for two choices: it belongs to the move to "elsewhere", so the first choice
        // started none.
        QCOMPARE(moved.size(), 1);
        // Messages add up over both choices: index 0 is the question for the current folder, index
        // 1 the one for the real move.
        QCOMPARE(f.desktop.messages.size(), 2);
        QCOMPARE(f.desktop.messages[1].icon, CDesktop::Icon::Question);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(target).filePath(f.payloadName)), 20000);
    }

    void folderThatCannotBeWrittenIsRefusedBeforeAnyChange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a file, not a folder") << QStringLiteral("plain-file");
        // The parent is a regular file, so no folder can be created below it.
        QTest::newRow("a folder that cannot be made") << QStringLiteral("plain-file/folder");
        QTest::newRow("a read-only folder") << QStringLiteral("read-only");
    }
    void folderThatCannotBeWrittenIsRefusedBeforeAnyChange()
    {
        QFETCH(QString, name);
        // Settled before the fixture is built, so a skipped row sets up no dialog.
        const bool readOnly = name == QLatin1String("read-only");
#ifdef Q_OS_UNIX
        if (readOnly && geteuid() == 0) QSKIP("root writes into read-only folders");
#else
        if (readOnly) QSKIP("folder permissions are POSIX modes here");
#endif
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        QFile plain(QDir(f.root.path()).filePath(QStringLiteral("plain-file")));
        // Opening for writing creates the file, which stays empty. The first two rows depend on
        // it.
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString target = QDir(f.root.path()).filePath(name);
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        if (readOnly) QVERIFY(QFile::setPermissions(NewFolder(f, name), QFile::ReadOwner | QFile::ExeOwner));
        f.desktop.folderAnswers = {target};
        // Any box is answered with OK. If the question came up instead of the refusal, the change
        // would go ahead and the checks below would catch it, where a Cancel would hide it.
        f.desktop.defaultMessageAnswer = CDesktop::Answer::Ok;
        f.dialog->OnBnClickedChangeDir();
        QCOMPARE(f.desktop.messages.size(), 1);
        // The icon tells the outcomes apart: Warning for a folder that cannot be written, Stop for
        // a name already taken, Question for the normal confirmation.
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Warning);
        QVERIFY(f.desktop.messages[0].text.contains(QDir::toNativeSeparators(target)));
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        QTest::qWait(300);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
    }

    // A folder that holds a file of the payload's name already: refused before
    // anything moves, and that file keeps every byte.
    void folderHoldingAFileOfThePayloadsNameIsRefused()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        const QString target = NewFolder(f, QStringLiteral("occupied"));
        const QByteArray theirs("a file of someone else's that happens to share the name\n");
        QFile file(QDir(target).filePath(f.payloadName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(theirs), theirs.size());
        // Closing flushes the bytes to disk before the dialog looks at the folder, and lets the
        // same QFile be opened again for reading at the end.
        file.close();
        f.desktop.folderAnswers = {target};
        f.desktop.defaultMessageAnswer = CDesktop::Answer::Ok;
        f.dialog->OnBnClickedChangeDir();
        QCOMPARE(f.desktop.messages.size(), 1);  // the refusal; no question whether to move
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Stop);
        QVERIFY(f.desktop.messages[0].text.contains(f.payloadName));
        QTest::qWait(500);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        // Read back only after the wait, so a late overwrite would show as well.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), theirs);
    }

    void openFolderOpensTheCurrentFolder()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        f.dialog->OnBnClickedOpenDir();
        // The folder is opened, not the payload in it, and without any message.
        QCOMPARE(f.desktop.openedFolders, QStringList{f.downloadDir});
        QVERIFY(f.desktop.messages.isEmpty());
    }
};

QUILLFEN_UI_TEST_MAIN(TestUiFolder)
#include "tst_ui_folder.moc"
