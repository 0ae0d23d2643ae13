// Start-up: the payload torrent written to the user's private folder (never
// through a link, never into a folder others can reach, whatever another user
// planted), failures that end the program before anything starts, and the
// second instance.
#include "PrivateRuntimeFolder.h"
#include "AppPaths.h"
#include "Identity.h"
#include "LatinWords.h"
#include "LogFile.h"
#include "LoopbackEnvironment.h"
#include "PayloadTorrentResource.h"
#include "PrivateFolder.h"
#include "QuillfenApp.h"
#include "ScriptedDesktop.h"
#include "SingleInstance.h"
#include "TestMain.h"
#include "Utf8Text.h"

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// An unreadable resource gives an empty array. initTestCase rejects that case, since otherwise an
// empty seed.dat would compare equal to it.
QByteArray BuiltInTorrent()
{
    return PayloadTorrentResource::Read().ValueOr(QByteArray());
}

// Follows links, so callers that care whether the name itself is a link must ask separately. The
// marker text keeps a file that cannot be opened apart from an empty one.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Creates the file or cuts an existing one to nothing first; a short write counts as failure. The
// file is closed on return, so its owner can be changed straight afterwards.
bool WriteText(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Lists hidden and system entries as well, because a leftover temporary file may start with a dot,
// and Qt counts dangling links as system entries.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

#ifdef Q_OS_UNIX
constexpr uid_t kNobody = 65534;

// Hands 'path' (itself, not what a link points to) to the user nobody.
bool GiveToNobody(const QString& path) { return ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0; }

// Uses lstat, so for a link it reports who owns the link, not the target. A failed call gives
// uid_t(-1), which never equals kNobody, so a vanished plant fails the comparison.
uid_t Owner(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

// Supplies the suffix of the "runtime-" folder expected in the temporary folder. It goes by the
// effective user and falls back to the number when the user has no passwd entry.
QString UserName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}
#endif

// Sets an environment variable for one scope, then puts the old value back.
class ScopedEnv {
public:
    // The old state is read in the initializers, before the body changes the variable. A null
    // value removes the variable, while an empty but non-null one sets it to the empty string.
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
        m_old(qgetenv(name))
    {
        if (value.isNull()) qunsetenv(name); else qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        // Without m_had, a variable that was not set before would come back as an empty one, which
        // programs may treat differently.
        if (m_had) qputenv(m_name, m_old); else qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
}  // namespace

// Most tests build an Environment around a temporary folder, create a CScriptedDesktop that
// records the messages, and then a CQuillfenApp. They call ExtractPayloadTorrent for the file work
// alone or InitInstance for the whole start, and afterwards compare the result, the recorded
// messages and what lies on disk. The tests of links and foreign folders also check the places
// where a wrong write would have landed. The last test needs no app and only asks how arguments
// become a message.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(!BuiltInTorrent().isEmpty());
    }

    void extractionOverwritesSeedDatWithTheResource_data()
    {
        QTest::addColumn<bool>("trailingSeparator");
        QTest::newRow("temp dir as given") << false;
        // Both spellings must lead to the same stored path, with a single separator before
        // seed.dat.
        QTest::newRow("temp dir ending in a separator") << true;
    }
    void extractionOverwritesSeedDatWithTheResource()
    {
        QFETCH(bool, trailingSeparator);
        QTemporaryDir temp;
        QFile stale(temp.filePath(QStringLiteral("seed.dat")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(100000, 'x'));  // longer than the torrent: must not survive as a tail
        stale.close();

        CScriptedDesktop desktop;
        CQuillfenApp app(Environment(temp.path() + (trailingSeparator ? QStringLiteral("/") : QString())));
        QVERIFY(app.ExtractPayloadTorrent());
        QVERIFY(desktop.messages.isEmpty());

        const QString expected = temp.path() + QStringLiteral("/seed.dat");
        // The path is also published through GetAppPaths, so the text stored there must match
        // exactly, not merely name the same file.
        QCOMPARE(GetAppPaths()->read(CAppPaths::szTorrentFile), expected);
        QFile written(expected);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), BuiltInTorrent());
    }

    // seed.dat is written as a new file that then replaces the name: a link
    // found under that name is replaced, never followed.
    void plantedLinkIsReplacedNotFollowed_data()
    {
        QTest::addColumn<QString>("target");  // what the link points to: "file", "missing" or "folder"
        QTest::newRow("link to a file of the user") << "file";
        QTest::newRow("dangling link") << "missing";
        QTest::newRow("link to a folder") << "folder";
    }
    void plantedLinkIsReplacedNotFollowed()
    {
        QFETCH(QString, target);
        QTemporaryDir temp;  // mode 0700, as the program's folder
        QTemporaryDir elsewhere;
        // The target lies in a second temporary folder, so the listing of the first one shows only
        // what the extraction left there.
        const QString pointee = elsewhere.filePath(QStringLiteral("pointee"));
        if (target == QLatin1String("file")) QVERIFY(WriteText(pointee, "precious"));
        if (target == QLatin1String("folder")) QVERIFY(QDir().mkdir(pointee));
        const QString seed = temp.filePath(QStringLiteral("seed.dat"));
        // QFile::link does not need its target to exist, which is how the dangling case is made.
        QVERIFY(QFile::link(pointee, seed));

        CScriptedDesktop desktop;
        CQuillfenApp app(Environment(temp.path()));
        QVERIFY(app.ExtractPayloadTorrent());
        QVERIFY(desktop.messages.isEmpty());

        // Asked before the contents are compared, because Contents would read through a link and
        // could find the right bytes in the wrong file.
        QVERIFY(!QFileInfo(seed).isSymLink());
        QCOMPARE(Contents(seed), BuiltInTorrent());
        QCOMPARE(Entries(temp.path()), QStringList{QStringLiteral("seed.dat")});  // no temporary file left
        // Each kind of target betrays a followed link in its own way: the file would lose its
        // text, the missing one would come into being, and the folder would gain an entry.
        if (target == QLatin1String("file")) QCOMPARE(Contents(pointee), QByteArray("precious"));
        if (target == QLatin1String("missing")) QVERIFY(!QFileInfo::exists(pointee));
        if (target == QLatin1String("folder")) QCOMPARE(Entries(pointee), QStringList());
    }

    // A folder that others can reach, or a link in place of the folder,
    // never receives seed.dat: the start ends with a message instead.
    void extractionRefusesAFolderOthersCanReach_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to all, as the shared temporary folder") << "sticky";
        QTest::newRow("readable by others") << "readable";
        QTest::newRow("a link to a private folder") << "link";
        QTest::newRow("another user's folder") << "nobody";
    }
    void extractionRefusesAFolderOthersCanReach()
    {
#ifndef Q_OS_UNIX
        QSKIP("the per-user temporary folder is not checked here");
#else
        QFETCH(QString, kind);
        // Only this row changes an owner, so the other rows still run for an ordinary user.
        if (kind == QLatin1String("nobody") && ::geteuid() != 0) QSKIP("giving a folder to another user needs root");
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("folder"));
        // In the link case this differs from 'folder': the name handed to the app is the link,
        // while a file written through it would appear in "private".
        QString written = folder;  // where a seed.dat would land
        if (kind == QLatin1String("link")) {
            written = root.filePath(QStringLiteral("private"));
            QVERIFY(QDir().mkdir(written));
            // The target is made fully private, so the link is the only ground for refusal.
            QVERIFY(QFile::setPermissions(written, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::link(written, folder));
        } else {
            QVERIFY(QDir().mkdir(folder));
            // The row "nobody" gets 0700, a mode that is private in itself, so the foreign owner
            // alone must cause the refusal. In the other two rows the owner is right and the mode
            // is wrong.
            const mode_t mode = kind == QLatin1String("sticky") ? 01777 : kind == QLatin1String("readable") ? 0755 : 0700;
            // Set by chmod because the mode given at creation is narrowed by the umask, which
            // could turn 01777 into something stricter.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode), 0);
            if (kind == QLatin1String("nobody")) QVERIFY(GiveToNobody(folder));
        }
        // Confirms that the folder check itself rejects this setup before the app is tried, which
        // tells a broken check from an app that does not heed it.
        QVERIFY(!PrivateFolder::IsPrivate(folder));

        CScriptedDesktop desktop;
        CQuillfenApp app(Environment(folder));
        QVERIFY(!app.ExtractPayloadTorrent());
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages.first().icon, CDesktop::Icon::Stop);
        const QString seedDat = QDir::toNativeSeparators(folder + QStringLiteral("/seed.dat"));
        QVERIFY2(desktop.messages.first().text.contains(seedDat), qPrintable(desktop.messages.first().text));
        // Why, in the user's words: the folder check's own reason goes to the log.
        const QStringList latin = LatinWordsIn(desktop.messages.first().text, {seedDat});
        // The path is allowed to contain Latin letters; any other Latin word means that an
        // internal reason leaked into the message. The words found are printed on failure.
        QVERIFY2(latin.isEmpty(), qPrintable(latin.join(QLatin1Char(' '))));
        // Looks in the folder where the file would have landed, so for the link row this is the
        // target.
        QCOMPARE(Entries(written), QStringList());
#endif
    }

    // Another local user plants what they can in the shared temporary folder
    // (and in the environment's runtime folder when it is theirs): seed.dat
    // as a link to a file of ours, a seed.dat of their own, the
    // "runtime-<user>" folder that the temporary folder would lend us, or a
    // link in its place. The start still finds a private folder of the
    // user's own, writes seed.dat there and touches nothing of theirs; the
    // single-instance lock lives in the same folder.
    void plantsOfAnotherUserNeitherRedirectNorStopTheStart_data()
    {
        QTest::addColumn<QString>("plant");
        // False where the plant occupies the very name runtime-<user>, so the start has to move on
        // to the cache folder.
        QTest::addColumn<bool>("lendsRuntimeFolder");  // true: runtime-<user> in the temporary folder is used
        QTest::newRow("seed.dat as a link to a file of ours") << "link" << true;
        QTest::newRow("seed.dat of another user") << "seed" << true;
        QTest::newRow("runtime folder of another user in the temporary folder") << "runtime" << false;
        QTest::newRow("runtime folder as a link to another user's folder") << "runtime-link" << false;
        QTest::newRow("XDG_RUNTIME_DIR of another user") << "xdg" << true;
    }
    void plantsOfAnotherUserNeitherRedirectNorStopTheStart()
    {
#ifndef Q_OS_UNIX
        QSKIP("the temporary folder is per user here");
#else
        QFETCH(QString, plant);
        QFETCH(bool, lendsRuntimeFolder);
        // Every row hands something to another user, so here the whole test needs root.
        if (::geteuid() != 0) QSKIP("planting files of another user needs root");
        QTemporaryDir root;
        const QString shared = root.filePath(QStringLiteral("tmp"));  // as /tmp: everyone writes, sticky
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString theirs = root.filePath(QStringLiteral("theirs"));  // a folder of the other user
        QVERIFY(QDir().mkdir(theirs));
        QVERIFY(WriteText(QDir(theirs).filePath(QStringLiteral("seed.dat")), "their own"));
        QVERIFY(GiveToNobody(QDir(theirs).filePath(QStringLiteral("seed.dat"))));
        // With mode 0700 the folder looks private by its mode; only its owner gives it away. The
        // planted runtime folder below is prepared the same way.
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
        QVERIFY(GiveToNobody(theirs));
        const QString victim = root.filePath(QStringLiteral("victim.txt"));
        // Stays the property of the user running the test, so a write through the planted link
        // would succeed and show up as changed text.
        QVERIFY(WriteText(victim, "precious"));

        const QString sharedSeed = QDir(shared).filePath(QStringLiteral("seed.dat"));
        const QString lent = QDir(shared).filePath(QStringLiteral("runtime-") + UserName());
        QString runtime;  // XDG_RUNTIME_DIR; null: not set
        if (plant == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, sharedSeed));
            // Changes the owner of the link only; the victim file behind it remains ours.
            QVERIFY(GiveToNobody(sharedSeed));
        } else if (plant == QLatin1String("seed")) {
            QVERIFY(WriteText(sharedSeed, "their own"));
            QVERIFY(GiveToNobody(sharedSeed));
        } else if (plant == QLatin1String("runtime")) {
            QVERIFY(QDir().mkdir(lent));
            QVERIFY(WriteText(QDir(lent).filePath(QStringLiteral("seed.dat")), "their own"));
            QVERIFY(GiveToNobody(QDir(lent).filePath(QStringLiteral("seed.dat"))));
            QCOMPARE(::chmod(QFile::encodeName(lent).constData(), 0700), 0);
            QVERIFY(GiveToNobody(lent));
        } else if (plant == QLatin1String("runtime-link")) {
            QVERIFY(QFile::link(theirs, lent));
            QVERIFY(GiveToNobody(lent));
        } else if (plant == QLatin1String("xdg")) {
            // In this row the foreign folder comes from the environment, and the temporary folder
            // must take over.
            runtime = theirs;
        }
        // The three variables must be set before DefaultEnvironment and RuntimeFolder are asked
        // below, and they stay in force until the test returns.
        const ScopedEnv tmpdir("TMPDIR", shared);
        // In every row but "xdg" the value is null, which removes the variable, so a folder from
        // the surrounding session cannot be chosen.
        const ScopedEnv xdgRuntime("XDG_RUNTIME_DIR", runtime);
        // Points the last resort into the test's own root, which keeps the real cache of the user
        // out of play.
        const ScopedEnv xdgCache("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")));
        // For example, the row "seed" expects tmp/runtime-<user> under the root, while "runtime"
        // finds that name taken and expects cache/quillfen-runtime.
        const QString expected = lendsRuntimeFolder ? lent : root.filePath(QStringLiteral("cache/quillfen-runtime"));

        CScriptedDesktop desktop;
        // Only the folder choice comes from the real defaults; everything else keeps the test
        // settings.
        const CQuillfenApp::Environment environment = Environment(CQuillfenApp::DefaultEnvironment({}).tempDir);
        QCOMPARE(environment.tempDir, expected);
        // The lock and seed.dat must agree on one folder, though they ask for it by different
        // routes.
        QCOMPARE(CSingleInstance::RuntimeFolder(), expected);
        CQuillfenApp app(environment);
        QVERIFY(app.ExtractPayloadTorrent());
        QVERIFY(desktop.messages.isEmpty());
        QCOMPARE(GetAppPaths()->read(CAppPaths::szTorrentFile), expected + QStringLiteral("/seed.dat"));
        QCOMPARE(Contents(expected + QStringLiteral("/seed.dat")), BuiltInTorrent());
        // Asked after the extraction, when the folder must exist with the right owner and mode.
        QVERIFY(PrivateFolder::IsPrivate(expected));

        // Nothing of theirs, nor the file their link points to, has changed.
        QCOMPARE(Contents(victim), QByteArray("precious"));
        QCOMPARE(Contents(QDir(theirs).filePath(QStringLiteral("seed.dat"))), QByteArray("their own"));
        // The owner shows that the planted link was left alone, not replaced by an equal one of
        // ours.
        if (plant == QLatin1String("link")) QCOMPARE(Owner(sharedSeed), kNobody);
        if (plant == QLatin1String("seed")) {
            QCOMPARE(Contents(sharedSeed), QByteArray("their own"));
            QCOMPARE(Owner(sharedSeed), kNobody);
        }
        if (plant == QLatin1String("runtime")) QCOMPARE(Contents(QDir(lent).filePath(QStringLiteral("seed.dat"))), QByteArray("their own"));
        if (plant == QLatin1String("runtime-link")) QCOMPARE(Owner(lent), kNobody);
        // A write through the planted folder link or XDG_RUNTIME_DIR would add an entry beside
        // their seed.dat or change its text, which is compared above.
        QCOMPARE(Entries(theirs), QStringList{QStringLiteral("seed.dat")});
#endif
    }

    void missingResourceIsReportedAndNothingWritten()
    {
        QTemporaryDir temp;
        CScriptedDesktop desktop;
        CQuillfenApp::Environment environment = Environment(temp.path());
        // The folder is a good one, so the failure can only come from the resource.
        environment.torrentResource = QStringLiteral(":/TORRENT/missing");
        CQuillfenApp app(environment);
        QVERIFY(!app.ExtractPayloadTorrent());
        QCOMPARE(desktop.messageTexts(), QStringList{Utf8(u8"种子文件资源不存在！")});
        QCOMPARE(desktop.messages.first().icon, CDesktop::Icon::Stop);
        // An empty seed.dat would be wrong here too: the resource has to be read before the file
        // is made.
        QVERIFY(QDir(temp.path()).isEmpty());
    }

    void unwritableTempFolderEndsBeforeAnythingStarts()
    {
        QTemporaryDir temp;
        CScriptedDesktop desktop;
        // A path whose parents do not exist fails for root as well, whereas a read-only folder
        // would not stop root from writing.
        const QString missing = temp.filePath(QStringLiteral("no/such/folder"));
        CQuillfenApp::Environment environment = Environment(missing);
        int enginesCreated = 0;
        // Counts only calls that carry an engine; a call with a null pointer adds nothing.
        environment.engineLife = [&](CTorrentEngine* engine) { enginesCreated += engine ? 1 : 0; };
        CQuillfenApp app(environment);
        // Goes through the whole start and not just the extraction, to show that a failure there
        // ends it before an engine is made.
        QCOMPARE(app.InitInstance(), CQuillfenApp::ExitFailed);
        QCOMPARE(enginesCreated, 0);
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages.first().icon, CDesktop::Icon::Stop);
        QVERIFY(desktop.messages.first().text.contains(QDir::toNativeSeparators(missing + QStringLiteral("/seed.dat"))));
    }

    void secondInstanceHandsOverAndStartsNothing()
    {
        QTemporaryDir temp;
        // Held for the whole test and claimed under the same key that the app receives below, so
        // the app finds an instance already running.
        CSingleInstance running(QStringLiteral("startup-test"));
        QVERIFY(running.Claim());

        // The running instance's log, full enough that opening it would rotate it.
        QTemporaryDir logFolder;
        const QString log = QDir(logFolder.path()).filePath(QStringLiteral("quillfen.log"));
        // The line has 31 bytes and is repeated MaxBytes / 16 times, which makes the log nearly
        // twice MaxBytes long.
        const QByteArray logged = QByteArray("a line of the running instance\n").repeated(int(CLogFile::MaxBytes / 16));
        QVERIFY(WriteText(log, logged));
        // Taken before the app starts, as the reference for the comparison at the end.
        const QString qtOk = QCoreApplication::translate("QPlatformTheme", "OK");

        CScriptedDesktop desktop;
        CQuillfenApp::Environment environment = Environment(temp.path());
        environment.instanceKey = QStringLiteral("startup-test");
        environment.logPath = log;
        // Switched on so that the comparison means something: a start that went ahead would change
        // Qt's own texts.
        environment.chineseQtTexts = true;
        int enginesCreated = 0;
        environment.engineLife = [&](CTorrentEngine* engine) { enginesCreated += engine ? 1 : 0; };
        CQuillfenApp app(environment);
        // Handing over counts as success, unlike the failed extraction, which ends with
        // ExitFailed.
        QCOMPARE(app.InitInstance(), CQuillfenApp::ExitNormal);
        QCOMPARE(enginesCreated, 0);
        QVERIFY(QDir(temp.path()).isEmpty());  // a second instance never touches seed.dat
        QVERIFY(desktop.messages.isEmpty());
        // Nor the log (neither written nor rotated), nor the texts of this process.
        qWarning("a message after the second start");
        // The app object is still alive here, so a log it had opened could have taken the warning.
        // A rotation would show as a second file in the folder.
        QCOMPARE(Entries(logFolder.path()), QStringList{QStringLiteral("quillfen.log")});
        QCOMPARE(Contents(log), logged);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), qtOk);
    }

    void secondStartsMessageFollowsItsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("file");
        QTest::newRow("no arguments") << QStringList{} << false << QString();
#ifdef Q_OS_WIN
        // A leading '/' is a switch there, as in Windows' own programs.
        QTest::newRow("a file") << QStringList{QStringLiteral("C:\\Games\\a.torrent")} << true << "C:\\Games\\a.torrent";
        QTest::newRow("slash switch then file") << QStringList{QStringLiteral("/x"), QStringLiteral("b")} << true << "b";
#else
        QTest::newRow("a file") << QStringList{QStringLiteral("/tmp/a.torrent")} << true << "/tmp/a.torrent";
#endif
        // Switches are skipped on the way to the first file name.
        QTest::newRow("switch then file") << QStringList{QStringLiteral("-x"), QStringLiteral("b")} << true << "b";
        QTest::newRow("first file wins") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true << "a";
        // The print switch rules out an open request even though a file name follows it.
        QTest::newRow("print switch") << QStringList{QStringLiteral("-p"), QStringLiteral("a")} << false << QString();
        QTest::newRow("switches only") << QStringList{QStringLiteral("-x")} << false << QString();
    }
    void secondStartsMessageFollowsItsArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, open);
        QFETCH(QString, file);
        const InstanceMessage message = CQuillfenApp::MessageForArguments(arguments);
        // The kind is reduced to open or not, so the rows with false accept any other kind; the
        // file must then be empty.
        QCOMPARE(message.kind == InstanceMessage::Kind::Open, open);
        QCOMPARE(message.file, file);
    }

private:
    // Returned by value, so a test can change single fields of its copy before it hands it to
    // CQuillfenApp without touching the other tests.
    static CQuillfenApp::Environment Environment(const QString& tempDir)
    {
        return LoopbackEnvironment(tempDir, QStringLiteral("startup"));
    }

    // A member and not a local, so the folder lasts as long as the test object and serves all its
    // tests.
    CPrivateRuntimeFolder m_runtime;
};

QUILLFEN_TEST_MAIN_WITH(QApplication, TestStartup)
#include "tst_startup.moc"
