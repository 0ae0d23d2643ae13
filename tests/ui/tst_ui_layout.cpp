// The main dialog and the About box as their templates draw them: every
// control at its converted rectangle, inside the client area, none on top of
// another, with the template's texts and tab order.
#include "AboutDlg.h"
#include "DialogUnits.h"
#include "ProfileSettings.h"
#include "ProgramResources.h"
#include "QuillfenDlg.h"
#include "ResourceIds.h"
#include "UiTestMain.h"
#include "WebBrower.h"
#include "Utf8Text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace ResourceId;

namespace {

// Holds both dialogs against their templates through Form(), which pairs each resource entry with
// its converted rectangle and its live widget. CheckForm does the geometry for either dialog; the
// tests around it cover the unit conversion, texts, control kinds, focus order and closing keys.
// Apart from the key test the dialogs are never shown, so the checks see what construction alone
// has set up. A failed check in CheckForm marks the test as failed but returns only from the
// helper, and the calling test goes on.
void CheckForm(const CDialogTemplateForm& form, const QWidget& dialog)
{
    // geometry() is relative to the parent widget, so the client area starts at 0,0 wherever the
    // window is.
    const QRect client(QPoint(0, 0), form.ClientSize());
    QCOMPARE(dialog.size(), form.ClientSize());
    const auto& controls = form.Controls();
    for (const auto& control : controls) {
        const QRect placed = control.widget->geometry();
        // The text is added because an id need not be unique: several labels share IDC_STATIC.
        const QString name = QStringLiteral("control %1 (%2)").arg(control.resource->id).arg(control.resource->text);
        QVERIFY2(client.contains(placed), qPrintable(name + QStringLiteral(" leaves the client area")));
        // A control with no width or height could lie within the client area and still never be
        // seen.
        QVERIFY2(!placed.isEmpty(), qPrintable(name));
        QCOMPARE(placed.topLeft(), control.templateRect.topLeft());
        if (control.resource->className == QLatin1String("combobox")) {
            // The closed box: the template height also holds the drop-down list.
            QCOMPARE(placed.width(), control.templateRect.width());
            QVERIFY(placed.height() <= control.templateRect.height());
        } else if (!control.resource->styles.contains(QStringLiteral("SS_ICON"))) {
            // Other controls must match in size too. One with the SS_ICON style is held only to
            // its top left corner, checked above.
            QCOMPARE(placed, control.templateRect);
        }
    }
    // j starts after i, so each pair is compared once and no control with itself: three controls
    // give 0-1, 0-2 and 1-2.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            // Touching is allowed: QRect(0, 0, 10, 5) ends at x = 9, so a neighbour that starts at
            // x = 10 does not intersect it.
            QVERIFY2(!controls[i].widget->geometry().intersects(controls[j].widget->geometry()),
                     qPrintable(QStringLiteral("controls %1 and %2 overlap").arg(i).arg(j)));
        }
    }
}
}  // namespace

// Tests that need a dialog build their own, so none depends on what another has changed.
class TestUiLayout : public QObject {
    Q_OBJECT
private slots:
    // Across, a unit is a quarter of baseX; down, an eighth of baseY. In the browser row the left
    // edge is 7 * 6 / 4 = 10.5, rounded to 11, and the right edge 278 * 6 / 4 = 417, so the width
    // is 406. Converting the width by itself would give 406.5 and round to 407.
    void dialogUnitsToPixels_data()
    {
        QTest::addColumn<int>("baseX");
        QTest::addColumn<int>("baseY");
        QTest::addColumn<QRect>("units");
        QTest::addColumn<QRect>("pixels");
        // Each edge is converted and rounded on its own.
        QTest::newRow("browser, 6x13") << 6 << 13 << QRect(7, 7, 271, 130) << QRect(11, 11, 406, 212);
        // Top 205 * 13 / 8 = 333.125 gives 333, bottom 219 * 13 / 8 = 355.875 gives 356, hence the
        // height of 23.
        QTest::newRow("button, 6x13") << 6 << 13 << QRect(60, 205, 50, 14) << QRect(90, 333, 75, 23);
        // Halves round up: the right edge 110 * 7 / 4 = 192.5 becomes 193, and 193 - 105 = 88.
        QTest::newRow("button, 7x16") << 7 << 16 << QRect(60, 205, 50, 14) << QRect(105, 410, 88, 28);
        QTest::newRow("origin") << 8 << 16 << QRect(0, 0, 4, 8) << QRect(0, 0, 8, 16);
    }
    void dialogUnitsToPixels()
    {
        QFETCH(int, baseX);
        QFETCH(int, baseY);
        QFETCH(QRect, units);
        QFETCH(QRect, pixels);
        QCOMPARE(CDialogUnits(baseX, baseY).ToPixels(units), pixels);
    }

    // The font's measures vary between machines, so only ranges are checked.
    void fontBaseUnitsArePlausible()
    {
        const CDialogUnits units(CDialogUnits::DialogFont());
        QVERIFY(units.BaseX() >= 3 && units.BaseX() <= 12);
        QVERIFY(units.BaseY() >= 8 && units.BaseY() <= 24);
        // A base of 12 by 8 would pass both ranges; this rejects it.
        QVERIFY(units.BaseY() > units.BaseX());
    }

    void mainDialogControlsSitAtTheirTemplateRectangles()
    {
        CQuillfenDlg dialog(nullptr, CProfileSettings());
        CheckForm(dialog.Form(), dialog);
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);  // no sizing border on Windows
    }

    void mainDialogControlsHaveTheTemplateKindsAndTexts()
    {
        CQuillfenDlg dialog(nullptr, CProfileSettings());
        QVERIFY(dialog.GetDlgItem(IDC_EXPLORER) == dialog.Browser());
        // Still the template's wording. Once there is a payload this label carries its path.
        QCOMPARE(qobject_cast<QLabel*>(dialog.GetDlgItem(IDC_LOCATION))->text(), Utf8(u8"下载位置"));
        QCOMPARE(qobject_cast<QLabel*>(dialog.GetDlgItem(IDC_INFO))->text(), Utf8(u8"下载信息"));
        auto* progress = qobject_cast<QProgressBar*>(dialog.GetDlgItem(IDC_PROGRESS));
        QVERIFY(progress);
        // A new QProgressBar reports -1 until it is given a value, so 0 shows that one was set.
        QCOMPARE(progress->value(), 0);
        const std::pair<int, const char8_t*> buttons[] = {
            {IDC_INSTALL, u8"开始安装"}, {IDC_CHANGE_DIR, u8"改变目录"}, {IDC_OPEN_DIR, u8"打开目录"},
            {IDC_SAVE_TORRENT, u8"保存种子"}};
        for (const auto& [id, text] : buttons) {
            auto* button = qobject_cast<QPushButton*>(dialog.GetDlgItem(id));
            // The cast gives null for a missing control and for one of another kind, so this
            // covers both.
            QVERIFY(button);
            QCOMPARE(button->text(), Utf8(text));
        }
        auto* digest = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_MD5));
        QVERIFY(digest && digest->isReadOnly() && !digest->hasFrame());
        auto* speed = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_SPEED_LIMIT));
        QVERIFY(speed && speed->isEditable());
        // The shared id finds nothing by lookup; such labels are reached by walking Controls(),
        // whose order the list below therefore also fixes.
        QVERIFY(dialog.GetDlgItem(IDC_STATIC) == nullptr);
        QStringList staticTexts;
        for (const auto& control : dialog.Form().Controls()) {
            if (control.resource->id == IDC_STATIC) staticTexts << qobject_cast<QLabel*>(control.widget)->text();
        }
        QCOMPARE(staticTexts, QStringList({Utf8(u8"MD5校验码"), Utf8(u8"速度限制")}));
    }

    void tabOrderFollowsTheTemplate()
    {
        CQuillfenDlg dialog(nullptr, CProfileSettings());
        const QList<QWidget*> expected{dialog.GetDlgItem(IDC_EXPLORER),   dialog.GetDlgItem(IDC_INSTALL),
                                       dialog.GetDlgItem(IDC_CHANGE_DIR), dialog.GetDlgItem(IDC_OPEN_DIR),
                                       dialog.GetDlgItem(IDC_MD5),        dialog.GetDlgItem(IDC_SAVE_TORRENT),
                                       dialog.GetDlgItem(IDC_SPEED_LIMIT)};
        // Seven controls make six pairs. The last has no successor to check, because the focus
        // chain is a ring and leads back round.
        for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
            // The next control in the focus chain, skipping the widgets inside a control.
            QWidget* next = expected[i]->nextInFocusChain();
            while (next && !expected.contains(next)) next = next->nextInFocusChain();
            QCOMPARE(next, expected[i + 1]);
        }
        // The walk above skips this label and the progress bar wherever they are in the chain;
        // NoFocus is what keeps Tab from stopping on them.
        QCOMPARE(dialog.GetDlgItem(IDC_LOCATION)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(dialog.GetDlgItem(IDC_PROGRESS)->focusPolicy(), Qt::NoFocus);
    }

    void aboutBoxFollowsItsTemplate()
    {
        CAboutDlg about;
        CheckForm(about.Form(), about);
        QCOMPARE(about.windowTitle(), QStringLiteral("About Quillfen"));
        QStringList texts;
        for (const auto& control : about.Form().Controls()) {
            // Labels without text, such as one that shows only a picture, are left out, so first()
            // is the first label with words.
            if (auto* label = qobject_cast<QLabel*>(control.widget); label && !label->text().isEmpty())
                texts << label->text();
        }
        QCOMPARE(texts.first(), QStringLiteral("Quillfen Version 1.0"));
        auto* ok = qobject_cast<QPushButton*>(about.GetDlgItem(IDOK));
        QVERIFY(ok && ok->isDefault());
        QCOMPARE(ok->text(), QStringLiteral("OK"));
    }

    void aboutBoxClosesOnEnterAndEsc_data()
    {
        QTest::addColumn<int>("key");
        // Key_Return is the main Enter key; the keypad's is Qt::Key_Enter.
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void aboutBoxClosesOnEnterAndEsc()
    {
        QFETCH(int, key);
        CAboutDlg about;
        about.show();
        // The box must be on screen before the key is sent. Otherwise isVisible() would be false
        // from the start and the last check would pass without proving anything.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The key goes to the box, not to its OK button, so the box itself has to act on it.
        QTest::keyClick(&about, Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(!about.isVisible(), 30000);
    }
};

QUILLFEN_UI_TEST_MAIN(TestUiLayout)
#include "tst_ui_layout.moc"
