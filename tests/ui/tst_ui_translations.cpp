// Qt's own texts in Chinese: the buttons of the program's message boxes and
// the folder and save dialogs, as the desktop shows them; English when Qt's
// translations are missing.
#include "QtDesktop.h"
#include "QtTranslations.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
// Runs 'show' (which opens a modal dialog), hands the dialog to 'inspect'
// and closes it with Esc.
void WithModalDialog(const std::function<void()>& show, const std::function<void(QWidget*)>& inspect)
{
    bool inspected = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || inspected) return;
        inspected = true;
        inspect(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start();
    show();
    QVERIFY(inspected);
}

QStringList ButtonTexts(QWidget* dialog)
{
    QStringList texts;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->isVisible()) texts << button->text();
    }
    texts.sort();
    return texts;
}

QStringList LabelTexts(QWidget* dialog)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    }
    texts.sort();
    return texts;
}

QStringList MessageBoxButtons()
{
    QStringList texts;
    WithModalDialog(
        [] {
            CQtDesktop desktop;
            desktop.MessageBox(nullptr, QStringLiteral("?"), CDesktop::Buttons::OkCancel, CDesktop::Icon::Question);
        },
        [&texts](QWidget* dialog) {
            QVERIFY(qobject_cast<QMessageBox*>(dialog));
            texts = ButtonTexts(dialog);
        });
    return texts;
}

// The visible texts of the folder picker: labels, then buttons.
QStringList FolderDialogTexts()
{
    QStringList texts;
    WithModalDialog([] { CQtDesktop().PickFolder(nullptr, QStringLiteral("folder")); },
                    [&texts](QWidget* dialog) {
                        QVERIFY(qobject_cast<QFileDialog*>(dialog));
                        texts = LabelTexts(dialog) + ButtonTexts(dialog);
                    });
    return texts;
}

bool HasHan(const QString& text)
{
    for (QChar c : text) {
        if (c.script() == QChar::Script_Han) return true;
    }
    return false;
}
}  // namespace

class TestUiTranslations : public QObject {
    Q_OBJECT
private slots:
    // First: once installed, the catalogues stay for the rest of the run.
    void withoutTranslationsQtStaysEnglish()
    {
        QTemporaryDir empty;
        QVERIFY(!CQtTranslations::InstallChinese(qApp, empty.path()));
        QCOMPARE(MessageBoxButtons(), QStringList({QStringLiteral("Cancel"), QStringLiteral("OK")}));
#ifdef Q_OS_WIN
        const QString folderType = QStringLiteral("File Folder");  // Qt's word for a folder there
#else
        const QString folderType = QStringLiteral("Folder");
#endif
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(empty.path())), folderType);
#ifndef Q_OS_WIN  // (there the folder dialog is Windows' own, in Windows' language)
        const QStringList folderTexts = FolderDialogTexts();
        QVERIFY2(folderTexts.contains(QStringLiteral("Look in:")), qPrintable(folderTexts.join(QLatin1Char('|'))));
#endif
    }

    void messageBoxButtonsAreChinese()
    {
        QVERIFY(CQtTranslations::InstallChinese(qApp));
        QCOMPARE(MessageBoxButtons(), QStringList({QStringLiteral("取消"), QStringLiteral("确定")}));
    }

    void folderDialogIsChinese()
    {
#ifdef Q_OS_WIN
        QSKIP("the folder dialog is Windows' own there, in Windows' language: Qt's catalogues do not reach it");
#endif
        QVERIFY(CQtTranslations::InstallChinese(qApp));
        const QStringList texts = FolderDialogTexts();
        const QString all = texts.join(QLatin1Char('|'));
        QVERIFY2(texts.size() >= 4, qPrintable(all));
        // Every label and button of the dialog is Chinese (the title is ours),
        // and so is the kind of a folder in its list.
        for (const QString& text : texts) QVERIFY2(HasHan(text), qPrintable(all));
        QTemporaryDir folder;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(folder.path())), QStringLiteral("文件夹"));
    }

    void chineseIsTheDefaultLocaleWhateverTheSystemSays()
    {
        QVERIFY(CQtTranslations::InstallChinese(qApp));
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    }
};

int main(int argc, char** argv)
{
    // Whatever the machine's language: the test sets an English one.
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    QApplication app(argc, argv);
    TestUiTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_translations.moc"
