// Tray icon, minimize and restore, the closing sequence, the About box and
// the torrent export.
#include "AppPaths.h"
#include "DialogFixture.h"
#include "LatinWords.h"
#include "Identity.h"
#include "PayloadTorrentResource.h"
#include "QuillfenDlg.h"
#include "ResourceIds.h"
#include "UiTestMain.h"
#include "Utf8Text.h"

#include <QAction>
#include <QMenu>

using namespace ResourceId;

namespace {
// The tests compare both texts for equality with what the dialog hands to the desktop, so a change
// of wording there has to be repeated here.
const QString kExitQuestion = Utf8(u8"你确定需要退出下载吗？");
const QString kSaved = Utf8(u8"种子文件保存完毕，您可以使用uTorrent、BitComet等BT下载工具打开此文件进行下载。");

// Finds a tray menu entry by the command id kept in its action's data, so neither its text nor its
// position matters. The result is null when no entry carries the id; the tests trigger it directly
// and so rely on the entry being there.
QAction* TrayItem(CQuillfenDlg* dialog, int command)
{
    for (QAction* action : dialog->TrayIcon().Menu()->actions()) {
        if (action->data().toInt() == command) return action;
    }
    return nullptr;
}

// A shown dialog whose tray can be used.
// A shown dialog whose download never completes (its payload is gone and no
// peer has it), so that the window goes on refreshing however long the test
// takes: a completed download would stop the refresh at any moment.
CQuillfenDlg* ShownDialog(CDialogFixture& f, bool trayAvailable = true)
{
    // The payload goes before the dialog is shown. QFile::remove also fails when there is no such
    // file, so a fixture that left none in the download folder gives null here too.
    if (!f.UseOwnPayload(1 << 20) || !QFile::remove(QDir(f.downloadDir).filePath(f.payloadName))) return nullptr;
    if (!f.ShowDialog()) return nullptr;
    // Has to be settled before a test minimizes: with true the window hides into the tray, with
    // false it minimizes like any other.
    f.dialog->TrayIcon().SetAvailabilityOverride(trayAvailable);
    // The fixture keeps ownership, so the pointer must not outlive 'f'.
    return f.dialog.get();
}
}  // namespace

// Each test builds its own fixture, whose desktop hands out the answers queued in advance and
// records every message for checking afterwards. Tests of the window go through ShownDialog; the
// export tests only make the dialog and call the button's handler themselves.
class TestUiWindow : public QObject {
    Q_OBJECT
private slots:
    void trayIconIsCreatedHiddenWithTitleAndMenu()
    {
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f);
        QVERIFY(dialog);
        CTrayNotifyIcon& tray = dialog->TrayIcon();
        QVERIFY(!tray.IsShown());
        QCOMPARE(tray.IconId(), 130);
        QCOMPARE(tray.ToolTip(), Identity::WindowTitle());
        QStringList texts;
        for (QAction* action : tray.Menu()->actions()) texts << action->text();
        // The comparison covers the order of the entries as well as their texts.
        QCOMPARE(texts, QStringList({Utf8(u8"显示主窗口"), Utf8(u8"退出")}));
        QCOMPARE(tray.DefaultCommand(), ID_MENU_SHOW_MAIN_WINDOW);
        QVERIFY(tray.Menu()->defaultAction()->font().bold());
    }

    // Both ways back from the tray run through the same test body, so they must leave the window
    // in the same state.
    void minimizeHidesIntoTheTrayAndTheTrayBringsItBack_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("menu item") << false;
        QTest::newRow("double-click") << true;
    }
    void minimizeHidesIntoTheTrayAndTheTrayBringsItBack()
    {
        QFETCH(bool, byDoubleClick);
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f);
        QVERIFY(dialog);
        dialog->showMinimized();  // as the title bar's button does
        // The hiding is waited for here, since it follows from a window state change and need not
        // be finished when showMinimized() returns.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
        QVERIFY(dialog->TrayIcon().IsShown());
        // A window hidden while still marked as minimized would come back minimized, not open.
        QVERIFY(!dialog->isMinimized());

        // A single click does nothing.
        dialog->TrayIcon().HandleActivation(QSystemTrayIcon::Trigger);
        QVERIFY(!dialog->isVisible());

        if (byDoubleClick) {
            dialog->TrayIcon().HandleActivation(QSystemTrayIcon::DoubleClick);
        } else {
            TrayItem(dialog, ID_MENU_SHOW_MAIN_WINDOW)->trigger();
        }
        // Nothing is waited for from here on: the window must be back, the tray icon gone and the
        // refresh running as soon as the command returns.
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->TrayIcon().IsShown());
        QVERIFY(dialog->IsRefreshing());
    }

    void withoutANotificationAreaMinimizeIsOrdinary()
    {
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f, false);
        QVERIFY(dialog);
        dialog->OnSysCommandMinimize();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isMinimized(), 30000);
        // To Qt a minimized window still counts as visible, which tells this case apart from
        // hiding into the tray.
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->TrayIcon().IsShown());
    }

    void closeAsksAndCancelKeepsEverything()
    {
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f);
        QVERIFY(dialog);
        QSignalSpy quit(dialog, &CQuillfenDlg::QuitRequested);
        // A path that differs from the folder in use, so that a store made in spite of Cancel
        // would show in the last check.
        f.settings.WriteDownloadDir(QStringLiteral("/stored/before"));
        // Queued before close(), because the question is asked while that call is still running.
        f.desktop.messageAnswers = {CDesktop::Answer::Cancel};
        QVERIFY(!dialog->close());  // the close button and Alt+F4 arrive as a close event
        QCOMPARE(f.desktop.messages.size(), 1);
        QCOMPARE(f.desktop.messages[0].text, kExitQuestion);
        QCOMPARE(f.desktop.messages[0].buttons, CDesktop::Buttons::OkCancel);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Question);
        QVERIFY(f.desktop.messages[0].caption.isEmpty());
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->IsRefreshing());
        QCOMPARE(quit.count(), 0);
        QCOMPARE(f.settings.ReadDownloadDir(), QStringLiteral("/stored/before"));
    }

    void closeOkStoresTheCurrentFolderAndQuits()
    {
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f);
        QVERIFY(dialog);
        QSignalSpy quit(dialog, &CQuillfenDlg::QuitRequested);
        const QString current = QDir(f.root.path()).filePath(QStringLiteral("current"));
        // Only the current path is changed, not the stored setting, so finding it in the settings
        // later proves that closing copied it there.
        GetAppPaths()->write(CAppPaths::szDownloadDir, current);
        f.desktop.messageAnswers = {CDesktop::Answer::Ok};
        dialog->close();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(f.settings.ReadDownloadDir(), current);
        QVERIFY(!dialog->isVisible());
    }

    void exitFromTheTrayWhileHidden()
    {
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f);
        QVERIFY(dialog);
        QSignalSpy quit(dialog, &CQuillfenDlg::QuitRequested);
        // Calls the handler directly instead of minimizing the window, so the hiding is expected
        // at once, without a wait.
        dialog->OnSysCommandMinimize();
        QVERIFY(!dialog->isVisible());

        // One answer for each of the two exits below, used in order: the first is cancelled, the
        // second confirmed.
        f.desktop.messageAnswers = {CDesktop::Answer::Cancel, CDesktop::Answer::Ok};
        TrayItem(dialog, ID_MENU_EXIT)->trigger();
        QCOMPARE(f.desktop.messageTexts(), QStringList{kExitQuestion});
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->TrayIcon().IsShown());
        QCOMPARE(f.settings.ReadDownloadDir(), f.downloadDir);  // stored by the fixture, untouched
        QCOMPARE(quit.count(), 0);

        // The setting already holds the download folder, so it is emptied first; otherwise the
        // last comparison would pass even if the exit stored nothing.
        f.settings.WriteDownloadDir(QString());
        TrayItem(dialog, ID_MENU_EXIT)->trigger();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(f.settings.ReadDownloadDir(), f.downloadDir);
    }

    void aboutItemOpensTheModalAboutBox()
    {
        CDialogFixture f;
        CQuillfenDlg* dialog = ShownDialog(f);
        QVERIFY(dialog);
        QVERIFY(dialog->AboutAction());
        QCOMPARE(dialog->AboutAction()->text(), QStringLiteral("&About Quillfen..."));
        QString seenTitle;
        bool seenModal = false;
        // Must be armed before the trigger, which blocks until the box closes: the timer fires
        // inside the box's own event loop, notes what it sees and closes the box with Esc. If no
        // modal box is open by then, the title stays empty and the check below fails.
        QTimer::singleShot(100, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            seenTitle = box->windowTitle();
            seenModal = box->isModal() && box->parentWidget() == dialog;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        dialog->AboutAction()->trigger();  // returns when the box is closed
        QCOMPARE(seenTitle, QStringLiteral("About Quillfen"));
        QVERIFY(seenModal);
        QVERIFY(dialog->isVisible());
    }

    void exportWritesTheResourceByteForByte()
    {
        CDialogFixture f;
        f.MakeDialog();
        const QString target = QDir(f.root.path()).filePath(QStringLiteral("exported.torrent"));
        QFile old(target);  // an existing file is replaced completely
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Filler that would show up behind the torrent's bytes if a shorter export overwrote the
        // file without truncating it.
        old.write(QByteArray(100000, 'x'));
        old.close();
        f.desktop.saveAnswers = {target};
        f.dialog->OnBnClickedSaveTorrent();
        QCOMPARE(f.desktop.saveProposals, QStringList{QStringLiteral("seed.torrent")});
        const auto resource = PayloadTorrentResource::Read();
        QVERIFY(resource);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), resource.Value());
        QCOMPARE(f.desktop.messages.size(), 1);
        QCOMPARE(f.desktop.messages[0].text, kSaved);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Information);
        QCOMPARE(f.desktop.messages[0].buttons, CDesktop::Buttons::Ok);
    }

    void exportCancelWritesNothing()
    {
        CDialogFixture f;
        f.MakeDialog();
        const QStringList before = QDir(f.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // No save answer was queued, which stands for a cancelled dialog; the one recorded
        // proposal shows that the dialog was still asked for.
        f.dialog->OnBnClickedSaveTorrent();
        QCOMPARE(f.desktop.saveProposals.size(), 1);
        QVERIFY(f.desktop.messages.isEmpty());
        QCOMPARE(QDir(f.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void exportToAPlaceThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder that does not exist") << QStringLiteral("missing/seed.torrent");
        // Here the target's own name is meant to be taken by a folder, while its parent exists.
        QTest::newRow("a folder in the way") << QStringLiteral("downloads");
    }
    void exportToAPlaceThatCannotBeWritten()
    {
        QFETCH(QString, relative);
        CDialogFixture f;
        f.MakeDialog();
        const QString target = QDir(f.root.path()).filePath(relative);
        // Nothing may be left behind where the file was to go, not even a temporary file.
        const QDir parent = QFileInfo(target).absoluteDir();
        // Hidden entries are included because a leftover temporary file may have a name starting
        // with a dot.
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
        const QStringList before = parent.entryList(all);
        f.desktop.saveAnswers = {target};
        f.dialog->OnBnClickedSaveTorrent();
        QCOMPARE(f.desktop.messages.size(), 1);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Stop);
        QVERIFY(f.desktop.messages[0].text.contains(QDir::toNativeSeparators(target)));
        // The path itself may contain Latin words, so it is left out of the search; the rest of
        // the message must have none.
        const QStringList latin = LatinWordsIn(f.desktop.messages[0].text, {QDir::toNativeSeparators(target)});
        QVERIFY2(latin.isEmpty(), qPrintable(latin.join(QLatin1Char(' '))));
        QVERIFY(!f.desktop.messageTexts().contains(kSaved));
        // Holds for both rows, as isFile() is false for a missing path and for a folder.
        QVERIFY(!QFileInfo(target).isFile());
        QCOMPARE(parent.entryList(all), before);
    }
};

QUILLFEN_UI_TEST_MAIN(TestUiWindow)
#include "tst_ui_window.moc"
