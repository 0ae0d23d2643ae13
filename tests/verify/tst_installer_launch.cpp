/*
 * Checks how a finished download becomes a started installer. MakeInstallerLaunch turns the file
 * count, the download folder and two names into a working folder and a program path, which a table
 * of cases compares as plain text. LaunchInstaller then takes such a pair, once with scripted
 * start results and once with a real shell script. In both launch tests the CScriptedDesktop is
 * created before the launch.
 */
#include "InstallerLaunch.h"
#include "ScriptedDesktop.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kInstaller = QStringLiteral("Brantoria_CN_20091125.exe");
}

class TestInstallerLaunch : public QObject {
    Q_OBJECT
private slots:
    void paths_data()
    {
        QTest::addColumn<int>("numFiles");
        QTest::addColumn<QString>("downloadDir");
        QTest::addColumn<QString>("payloadName");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("program");
        QTest::newRow("one file") << 1 << "/home/u/下载" << kInstaller << "/home/u/下载"
                                  << "/home/u/下载/" + kInstaller;
        // With one file the folder is passed on unchanged and a separator is put in regardless, so
        // the double slash in the expected program is intended. The comparison is by text, so a
        // tidied path would fail here.
        QTest::newRow("one file, folder ends in a separator")
            << 1 << "/home/u/下载/" << kInstaller << "/home/u/下载/" << "/home/u/下载//" + kInstaller;
        QTest::newRow("one file in the root") << 1 << "/" << kInstaller << "/" << "//" + kInstaller;
        // With more than one file the payload name is a folder below the download folder, and the
        // installer is looked for inside it.
        QTest::newRow("several files") << 3 << "/home/u/dl" << "Lumatrel" << "/home/u/dl/Lumatrel"
                                       << "/home/u/dl/Lumatrel/" + kInstaller;
        // Here the trailing separator is not doubled, unlike in the one-file case: "/home/u/dl/"
        // and "Lumatrel" join to "/home/u/dl/Lumatrel".
        QTest::newRow("several files, folder ends in a separator")
            << 2 << "/home/u/dl/" << "Lumatrel" << "/home/u/dl/Lumatrel" << "/home/u/dl/Lumatrel/" + kInstaller;
    }
    void paths()
    {
        QFETCH(int, numFiles);
        QFETCH(QString, downloadDir);
        QFETCH(QString, payloadName);
        QFETCH(QString, workingFolder);
        QFETCH(QString, program);
        const InstallerLaunch launch = MakeInstallerLaunch(numFiles, downloadDir, payloadName, kInstaller);
        QCOMPARE(launch.workingFolder, workingFolder);
        QCOMPARE(launch.program, program);
    }

    // Each call starts the program again, in its working folder, and nothing
    // is shown, whether the start works or not.
    void everyLaunchStartsAndShowsNothing()
    {
        CScriptedDesktop desktop;
        const InstallerLaunch launch{QStringLiteral("/nowhere"), QStringLiteral("/nowhere/") + kInstaller};
        // The failing start comes first, so the count of two below also shows that a failure does
        // not keep the next call from trying again.
        desktop.startResult = false;
        QVERIFY(!LaunchInstaller(launch));
        desktop.startResult = true;
        QVERIFY(LaunchInstaller(launch));
        QCOMPARE(desktop.starts.size(), 2);
        for (const CScriptedDesktop::Start& start : desktop.starts) {
            QCOMPARE(start.program, launch.program);
            QCOMPARE(start.workingFolder, launch.workingFolder);
        }
        QVERIFY(desktop.messages.isEmpty());
    }

#ifndef Q_OS_WIN
    // An installer that arrived without the execute bit gets it, and really
    // runs in its working folder.
    void installerWithoutExecuteBitRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const InstallerLaunch launch = MakeInstallerLaunch(1, dir.path(), kInstaller, kInstaller);
        {
            QFile script(launch.program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\npwd > ran.txt\n");
            // The script must be closed before the launch, because Linux refuses to run a file
            // that is still open for writing.
            script.close();
            // This is mode 0644, with no execute bit for anyone, so the execute bits found later
            // must come from the launch.
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        CScriptedDesktop desktop;
        desktop.reallyStart = true;
        QVERIFY(LaunchInstaller(launch));

        const QFile::Permissions permissions = QFile::permissions(launch.program);
        QVERIFY(permissions & QFile::ExeOwner);
        QVERIFY(permissions & QFile::ExeGroup);
        QVERIFY(permissions & QFile::ExeOther);
        // Group write was off before the launch and must stay off: the launch may add execute bits
        // but not open the file up further.
        QVERIFY(!(permissions & QFile::WriteGroup));

        QFile ran(dir.filePath(QStringLiteral("ran.txt")));
        // The script runs on its own after LaunchInstaller returns, so its output is polled for.
        // The size counts too, because the shell creates ran.txt before pwd has written to it.
        QTRY_VERIFY_WITH_TIMEOUT(ran.exists() && ran.size() > 0, 20000);
        QVERIFY(ran.open(QIODevice::ReadOnly));
        // The script names ran.txt without a folder, so finding it here, holding this path, proves
        // the working folder was applied.
        QCOMPARE(QString::fromUtf8(ran.readAll()).trimmed(), dir.path());
    }
#endif
};

QUILLFEN_TEST_GUILESS_MAIN(TestInstallerLaunch)
#include "tst_installer_launch.moc"
