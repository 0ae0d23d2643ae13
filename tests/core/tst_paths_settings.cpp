// The paths record, path joining, and the one stored setting.
#include "AppPaths.h"
#include "ProfileSettings.h"
#include "TestMain.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>


// Checks how a folder and a name are joined, what the paths record does with a value at and past
// its length limit, and where the download folder is stored between runs. The first slot redirects
// the settings directory into a temporary one, and the settings cases that follow rely on it where
// Qt honours XDG_CONFIG_HOME. Those cases share the directory but differ in application name or
// digest, so a value written by one is not read by another.
class TestPathsSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Checked before the redirect, which needs a real directory to point at.
        QVERIFY(m_home.isValid());
        // Keep the user's real settings out of reach.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
    }

    void combinePathUsesOneSeparator_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << "/tmp/dl" << "a.exe" << "/tmp/dl/a.exe";
        QTest::newRow("trailing slash") << "/tmp/" << "seed.dat" << "/tmp/seed.dat";
        QTest::newRow("trailing backslash") << "C:\\Temp\\" << "seed.dat" << "C:\\Temp\\seed.dat";
        QTest::newRow("root") << "/" << "a.exe" << "/a.exe";
        // No separator is added here: "/a.exe" would name a file in the root instead of a relative
        // one.
        QTest::newRow("empty folder") << "" << "a.exe" << "a.exe";
        // The emoji is a surrogate pair in a QString, so the folder's last unit is half a
        // character. It must neither be taken for a separator nor be lost.
        QTest::newRow("non-BMP") << QString::fromUtf8("/tmp/\xF0\x9F\x8E\xAE") << "a" << QString::fromUtf8("/tmp/\xF0\x9F\x8E\xAE/a");
    }
    void combinePathUsesOneSeparator()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(CombinePath(folder, name), joined);
    }

    void slotsRefuseOverlongPaths()
    {
        CAppPaths paths;
        QVERIFY(paths.write(CAppPaths::szDownloadDir, QStringLiteral("/keep")));
        QVERIFY(paths.write(CAppPaths::szDownloadDir, QString(CAppPaths::MaxChars, QLatin1Char('a'))));
        // One character past the limit is refused as a whole. The letters differ so that the read
        // below can tell the old value from a replaced or shortened one.
        QVERIFY(!paths.write(CAppPaths::szDownloadDir, QString(CAppPaths::MaxChars + 1, QLatin1Char('b'))));
        QCOMPARE(paths.read(CAppPaths::szDownloadDir), QString(CAppPaths::MaxChars, QLatin1Char('a')));
    }

    void getAppPathsIsOneRecord() { QCOMPARE(GetAppPaths(), GetAppPaths()); }

    void settingLivesAtPublisherAppDigestDownloadDir()
    {
        const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
        CProfileSettings settings(QStringLiteral("Orvanel"), QStringLiteral("quillfen"), digest);
        QCOMPARE(settings.ReadDownloadDir(), QString());  // nothing stored yet
        settings.WriteDownloadDir(QString::fromUtf8("/data/游戏"));

#ifdef Q_OS_WIN
        // In the registry: HKEY_CURRENT_USER\Software\Orvanel\quillfen\<digest>, DownloadDir.
        // Other tests of the run keep their digests beside this one there.
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Orvanel\\quillfen");
        QCOMPARE(settings.fileName(), QLatin1Char('\\') + key);
        QSettings raw(key, QSettings::NativeFormat);
        QVERIFY(raw.childGroups().contains(digest));
#else
        const QString file = m_home.filePath(QStringLiteral("Orvanel/quillfen.conf"));
        QCOMPARE(settings.fileName(), file);
        QSettings raw(file, QSettings::IniFormat);
        // The whole list is compared, so a case that stores another digest under this application
        // name before this point would break it.
        QCOMPARE(raw.childGroups(), QStringList{digest});
#endif
        QCOMPARE(raw.value(digest + QStringLiteral("/DownloadDir")).toString(), QString::fromUtf8("/data/游戏"));
        QCOMPARE(settings.ReadDownloadDir(), QString::fromUtf8("/data/游戏"));

        // Another payload (another digest) keeps its own folder.
        CProfileSettings other(QStringLiteral("Orvanel"), QStringLiteral("quillfen"), QString(32, QLatin1Char('f')));
        // Publisher and application are the same as above, so the empty result shows that the
        // digest is part of the key.
        QCOMPARE(other.ReadDownloadDir(), QString());
    }

    void emptyStoredValueCountsAsNotStored()
    {
        // An application name of its own keeps this group out of the quillfen settings.
        CProfileSettings settings(QStringLiteral("Orvanel"), QStringLiteral("empty"), QString(32, QLatin1Char('0')));
        settings.WriteDownloadDir(QString());
        QVERIFY(settings.ReadDownloadDir().isEmpty());
    }

private:
    QTemporaryDir m_home;
};

QUILLFEN_TEST_GUILESS_MAIN(TestPathsSettings)
#include "tst_paths_settings.moc"
