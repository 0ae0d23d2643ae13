// The main dialog's initialisation, refresh, speed box and keys, on a real
// engine whose payload is already complete in the download folder.
#include "AppPaths.h"
#include "DialogFixture.h"
#include "Identity.h"
#include "QuillfenDlg.h"
#include "ResourceIds.h"
#include "TorrentEngine.h"
#include "UiTestMain.h"
#include "WebBrower.h"
#include "Utf8Text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace ResourceId;

namespace {
// Drives the main dialog through its start, its refresh, its speed box and the keys, with the
// engine real and the desktop's answers scripted. A slot builds its own CDialogFixture, picks a
// payload first and then makes the dialog, since the dialog adds the torrent that the payload step
// prepared. Results are read from the widgets, from the engine and from what the desktop recorded.
// Two things reach beyond a fixture: the paths behind GetAppPaths() and the plugin folders of
// CWebBrower, which are set through a static call.
const QString kPrompt = Utf8(u8"请选择下载保存的位置");
}  // namespace

class TestUiDialog : public QObject {
    Q_OBJECT
private slots:
    void firstRunCancelEndsWithNothingAddedOrStored()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        // With false the fixture stores no download folder, so the dialog has to ask as on a first
        // run. No folder answer is scripted either, and that ends initialisation after one prompt.
        CQuillfenDlg* dialog = f.MakeDialog(false);
        QVERIFY(dialog->OnInitDialog() == CQuillfenDlg::InitOutcome::FolderDeclined);
        QCOMPARE(f.desktop.folderTitles, QStringList{kPrompt});
        QVERIFY(!f.engine->HasTorrent());
        // Two records are checked: the settings, which outlast the program's run, and the paths
        // used while it runs. A declined folder must reach neither.
        QVERIFY(f.settings.ReadDownloadDir().isEmpty());
        QVERIFY(GetAppPaths()->read(CAppPaths::szDownloadDir).isEmpty());
        QVERIFY(!dialog->IsRefreshing());
        QVERIFY(f.desktop.messages.isEmpty());
    }

    void firstRunAsksAgainUntilAFolderIsChosen()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        // An empty answer makes the dialog ask again, unlike having no answer left, which ends it.
        // Two empty answers and one folder therefore give three prompts.
        f.desktop.folderAnswers = {QString(), QString(), f.downloadDir};
        CQuillfenDlg* dialog = f.MakeDialog(false);
        QVERIFY(dialog->OnInitDialog() == CQuillfenDlg::InitOutcome::Ready);
        QCOMPARE(f.desktop.folderTitles, QStringList({kPrompt, kPrompt, kPrompt}));
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        QVERIFY(f.engine->HasTorrent());
        // The folder is stored only when the user confirms closing.
        QVERIFY(f.settings.ReadDownloadDir().isEmpty());
    }

    void storedFolderSkipsThePicker()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        QVERIFY(f.InitDialog());
        // The fixture stored the folder before making the dialog, so an empty list of titles means
        // that the picker was never opened.
        QVERIFY(f.desktop.folderTitles.isEmpty());
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        QCOMPARE(GetAppPaths()->read(CAppPaths::szPayloadName), f.payloadName);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
    }

    void torrentThatCannotBeAddedEndsWithAMessage()
    {
        CDialogFixture f;
        QVERIFY(f.UseBrokenTorrent());
        // InitDialog returns null when initialisation does not end ready. The dialog object still
        // exists in the fixture, which is why the refresh is checked through f.dialog.
        QVERIFY(!f.InitDialog());
        QCOMPARE(f.desktop.messages.size(), 1);
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Stop);
        QVERIFY(!f.dialog->IsRefreshing());
    }

    void initialisationBeforeTheFirstTick()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        // Taken before the dialog exists, to show at the end that filling the speed box and
        // selecting its first entry left the engine's limit alone.
        const int rateBefore = f.engine->DownloadRateLimit();
        CQuillfenDlg* dialog = f.InitDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), Identity::WindowTitle());
        // Every size of the program's icon has its drawing.
        const QList<QSize> iconSizes = dialog->windowIcon().availableSizes();
        // The count together with the loop below makes the set exact: eight sizes, and each of the
        // eight listed ones present.
        QCOMPARE(iconSizes.size(), 8);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) QVERIFY(iconSizes.contains(QSize(size, size)));
        QCOMPARE(f.LabelText(IDC_LOCATION), Utf8(u8"下载位置"));
        QCOMPARE(f.LabelText(IDC_INFO), Utf8(u8"下载信息"));
        auto* progress = qobject_cast<QProgressBar*>(dialog->GetDlgItem(IDC_PROGRESS));
        QCOMPARE(progress->minimum(), 0);
        QCOMPARE(progress->maximum(), 100);
        QCOMPARE(progress->value(), 0);
        // The digest shown is the one the build expects. It is there from the start and does not
        // depend on the payload in the folder.
        QCOMPARE(qobject_cast<QLineEdit*>(dialog->GetDlgItem(IDC_MD5))->text(), Identity::PayloadDigest());
        QVERIFY(!dialog->GetDlgItem(IDC_INSTALL)->isEnabled());
        // The address is already noted although no view has been made yet; the view loads it when
        // it arrives.
        QCOMPARE(dialog->Browser()->RequestedUrl(), QUrl(Identity::NewsUrl()));
        QVERIFY(dialog->IsRefreshing());

        auto* speed = qobject_cast<QComboBox*>(dialog->GetDlgItem(IDC_SPEED_LIMIT));
        // The order of the entries is a contract, because a rate is chosen by position: 0 is no
        // limit, 1 is 200k and 6 is 10k. Moving an entry here without its rate would apply the
        // wrong limit.
        QStringList items;
        for (int i = 0; i < speed->count(); ++i) items << speed->itemText(i);
        QCOMPARE(items, QStringList({Utf8(u8"无限制"), "200k", "150k", "100k", "50k", "20k", "10k"}));
        QCOMPARE(speed->currentIndex(), 0);
        QCOMPARE(speed->currentText(), Utf8(u8"无限制"));
        // Selecting position 0 at start applies no rate.
        QCOMPARE(f.engine->DownloadRateLimit(), rateBefore);
    }

    // The window is shown without waiting for the web engine: the news view
    // comes from its plugin once the window has been painted, in control
    // 1007's area, and loads the page asked for during initialisation, once.
    void newsViewIsMadeAfterTheWindowIsShown()
    {
#ifndef QUILLFEN_NEWS_PLUGIN
        QSKIP("this build's news view, if any, is no plugin (QUILLFEN_NEWS_VIEW is not webengine)");
#endif
        // The folders have to be set before the dialog is shown, as the plugin is looked for after
        // the first paint. The call is static, so the setting outlives this slot.
        CWebBrower::SetPluginFolders({qEnvironmentVariable("QUILLFEN_BUILD_DIR")});
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        CQuillfenDlg* dialog = f.InitDialog();
        QVERIFY(dialog);
        CWebBrower* browser = dialog->Browser();
        QVERIFY(browser);
        QVERIFY(!browser->View());
        // The spy is attached before show(), so that the signal cannot be sent before anyone
        // counts it.
        QSignalSpy created(browser, &CWebBrower::viewCreated);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 20000);
        QCOMPARE(dialog->GetDlgItem(IDC_EXPLORER), browser);
        // The view's class lives in the plugin, so it is recognised by its meta-object's name and
        // not by a type known here.
        QCOMPARE(browser->View()->metaObject()->className(), "CNewsView");
        QVERIFY(browser->View()->isVisible());
        QCOMPARE(browser->View()->geometry(), browser->rect());
        QCOMPARE(browser->RequestedUrl(), QUrl(Identity::NewsUrl()));
        // Showing the window again brings new paints. They must not make a second view, and the
        // short wait gives a late one time to be counted.
        dialog->hide();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(200);
        QCOMPARE(created.size(), 1);
    }

    // Without its plugin the news area stays empty and the window works on.
    void withoutTheNewsPluginTheAreaStaysEmpty()
    {
        // Declared before the fixture, so the empty folder is still there while the dialog is
        // being destroyed.
        QTemporaryDir empty;
        CWebBrower::SetPluginFolders({empty.path()});
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        CQuillfenDlg* dialog = f.InitDialog();
        QVERIFY(dialog);
        QSignalSpy created(dialog->Browser(), &CWebBrower::viewCreated);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(200);
        QCOMPARE(created.size(), 0);
        QVERIFY(!dialog->Browser()->View());
        QVERIFY(dialog->isVisible());
        // An empty list takes the setting back, so that slots run later do not look in the
        // temporary folder.
        CWebBrower::SetPluginFolders({});
    }

    void ticksFollowTheEngineAndHandOverOnce()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(3 << 20));
        CQuillfenDlg* dialog = f.InitDialog();
        QVERIFY(dialog);
        const QString failed = Utf8(u8"文件下载完毕，但是校验失败！文件可能遭到篡改，请到官网下载。");
        // The engine first checks the file on disk, then reports seeding, and the dialog then
        // compares digests. The fixture's own payload never matches, so the chain ends in the
        // failure text, with 30 seconds allowed for it.
        QTRY_COMPARE_WITH_TIMEOUT(f.LabelText(IDC_INFO), failed, 30000);
        QCOMPARE(f.LabelText(IDC_LOCATION),
                 QDir::toNativeSeparators(QDir(f.downloadDir).filePath(f.payloadName)));
        QCOMPARE(qobject_cast<QProgressBar*>(dialog->GetDlgItem(IDC_PROGRESS))->value(), 100);
        QVERIFY(!dialog->IsRefreshing());
        // Seeding goes on, but nothing is refreshed or verified again.
        QTest::qWait(2500);
        // The event loop ran for 2.5 seconds, so a refresh still active would have put the seeding
        // line over the verdict.
        QCOMPARE(f.LabelText(IDC_INFO), failed);
        QVERIFY(f.desktop.messages.isEmpty());
        // Shows that the label stood still because the refresh had ended, not because the engine
        // had stopped.
        QCOMPARE(f.engine->GetStatus().state, TorrentState::Seeding);
    }

    void pickInTheSpeedBoxAppliesItsRate_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("rate");
        QTest::newRow("200k") << 1 << 200 * 1024;
        QTest::newRow("10k") << 6 << 10 * 1024;
        // Position 0 is already selected at the start, so the test first picks 50k (position 4,
        // 51200 bytes per second) and then returns to 0, which makes the second pick a real
        // change.
        QTest::newRow("no limit after 50k") << 0 << 999999999;
    }
    void pickInTheSpeedBoxAppliesItsRate()
    {
        QFETCH(int, position);
        QFETCH(int, rate);
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        CQuillfenDlg* dialog = f.ShowDialog();
        QVERIFY(dialog);
        auto* speed = qobject_cast<QComboBox*>(dialog->GetDlgItem(IDC_SPEED_LIMIT));
        // The lambda has to return void, because the QTRY macros inside it leave with a bare
        // return.
        const auto pick = [speed](int index) {
            // As a user picks: through the open list.
            speed->showPopup();
            QAbstractItemView* list = speed->view();
            QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 30000);
            const QRect item = list->visualRect(list->model()->index(index, 0));
            // Item views take mouse events on their viewport, and visualRect gives the entry's
            // place in the viewport's coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 30000);
        };
        if (position == 0) {
            pick(4);
            QCOMPARE(f.engine->DownloadRateLimit(), 50 * 1024);
        }
        pick(position);
        QCOMPARE(speed->currentIndex(), position);
        QCOMPARE(f.engine->DownloadRateLimit(), rate);
        QCOMPARE(f.engine->UploadRateLimit(), rate);
    }

    void enterAndEscLeaveTheDialogOpen()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        CQuillfenDlg* dialog = f.ShowDialog();
        QVERIFY(dialog);
        // Both the window itself and a child with the focus are tried, as a key the child does not
        // use travels up to its parent. By Qt's default, Enter and Esc can end a QDialog.
        for (QWidget* target : {static_cast<QWidget*>(dialog), dialog->GetDlgItem(IDC_MD5)}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QVERIFY(f.desktop.messages.isEmpty());
        QVERIFY(f.desktop.folderTitles.isEmpty());
    }
};

QUILLFEN_UI_TEST_MAIN(TestUiDialog)
#include "tst_ui_dialog.moc"
