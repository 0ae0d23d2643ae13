#pragma once

#include "Utf8FileNames.h"

#include <QCoreApplication>
#include <QtTest>

// main() of the tests, as QtTest's own but for one first step that every
// executable of the project takes: file names are UTF-8 whatever the locale
// the test was started with.
#define QUILLFEN_TEST_MAIN_WITH(Application, TestObject) QUILLFEN_TEST_MAIN_AFTER(Application, TestObject, (void)0)

// The same with 'firstStep' (a statement) run before the application object
// exists, while the process has one thread: entering namespaces of its own.
#define QUILLFEN_TEST_MAIN_AFTER(Application, TestObject, firstStep) \
    int main(int argc, char** argv)                                  \
    {                                                                \
        UseUtf8FileNames();                                          \
        firstStep;                                                   \
        Application app(argc, argv);                                 \
        TestObject test;                                             \
        return QTest::qExec(&test, argc, argv);                      \
    }

// A test without widgets.
#define QUILLFEN_TEST_GUILESS_MAIN(TestObject) QUILLFEN_TEST_MAIN_WITH(QCoreApplication, TestObject)

// A test that needs no application object at all.
#define QUILLFEN_TEST_APPLESS_MAIN(TestObject)  \
    int main(int argc, char** argv)             \
    {                                           \
        UseUtf8FileNames();                     \
        TestObject test;                        \
        return QTest::qExec(&test, argc, argv); \
    }
