#include "Desktop.h"
#include "FontConfigWarmUp.h"
#include "ProgramResources.h"
#include "QtDesktop.h"
#include "QuillfenApp.h"
#include "Utf8FileNames.h"

#include <QApplication>

int main(int argc, char** argv)
{
    UseUtf8FileNames();  // before anything touches a file name
    CFontConfigWarmUp fontConfig;  // read while the application starts
    QApplication application(argc, argv);
    // Every window of the program, the folder picker included, carries its icon.
    QApplication::setWindowIcon(ProgramResources::ProgramIcon());
    // The window hides in the notification area; only a confirmed close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    fontConfig.Wait();  // before the first window lays out its texts
    CQtDesktop desktop;
    CDesktop::Install(&desktop);
    CQuillfenApp quillfen(CQuillfenApp::DefaultEnvironment(QApplication::arguments().mid(1)));
    const int code = quillfen.InitInstance();
    // The windows are gone, but the animations they ran stop the thread's
    // shared animation timer through queued calls. Those run here, while the
    // application lives: on Windows the thread's own storage, that timer's
    // with it, is torn down only after the application and every static
    // object, and a timer still running then is stopped on freed memory.
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents();
    return code;
}
