#pragma once

#include "Utf8FileNames.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// main() for the tests with widgets: file names are UTF-8 whatever the
// locale (as in the program), settings go to a folder of this run
// (XDG_CONFIG_HOME, which QSettings follows on Linux),
// and a hidden main window must not end the application.
#define QUILLFEN_UI_TEST_MAIN(TestClass) QUILLFEN_UI_TEST_MAIN_AFTER(TestClass, (void)0)

// The same with 'firstStep' (a statement) run first, while the process has
// one thread: entering namespaces of its own.
#define QUILLFEN_UI_TEST_MAIN_AFTER(TestClass, firstStep)                 \
    int main(int argc, char** argv)                                       \
    {                                                                     \
        UseUtf8FileNames();                                               \
        firstStep;                                                        \
        QTemporaryDir configHome;                                         \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());      \
        QApplication app(argc, argv);                                     \
        QApplication::setQuitOnLastWindowClosed(false);                   \
        TestClass test;                                                   \
        return QTest::qExec(&test, argc, argv);                           \
    }
