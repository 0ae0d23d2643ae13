#include "Desktop.h"
#include "LogFile.h"
#include "ProgramResources.h"
#include "QtDesktop.h"
#include "QtTranslations.h"
#include "QuillfenApp.h"
#include "Utf8FileNames.h"

#include <QApplication>

int main(int argc, char** argv)
{
    UseUtf8FileNames();  // before anything touches a file name
    QApplication application(argc, argv);
    // The program speaks Chinese, and so do Qt's own buttons and dialogs
    // (English when Qt's translations are not installed).
    CQtTranslations::InstallChinese(&application);
    // Every window of the program, the folder picker included, carries its icon.
    QApplication::setWindowIcon(ProgramResources::ProgramIcon());
    // The window hides in the notification area; only a confirmed close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    CLogFile::Install(CLogFile::DefaultPath());  // without it, messages go to stderr only

    CQtDesktop desktop;
    CDesktop::Install(&desktop);
    CQuillfenApp quillfen(CQuillfenApp::DefaultEnvironment(QApplication::arguments().mid(1)));
    return quillfen.InitInstance();
}
