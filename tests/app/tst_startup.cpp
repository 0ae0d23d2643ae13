// Start-up: the payload torrent written to the temporary folder, failures
// that end the program before anything starts, and the second instance.
#include "PrivateRuntimeFolder.h"
#include "AppPaths.h"
#include "Identity.h"
#include "PayloadTorrentResource.h"
#include "QuillfenApp.h"
#include "ScriptedDesktop.h"
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray BuiltInTorrent()
{
    QByteArray data;
    if (PayloadTorrentResource::Read(&data) != PayloadTorrentResource::Status::Ok) return {};
    return data;
}
}  // namespace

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
        QCOMPARE(GetAppPaths()->read(CAppPaths::szTorrentFile), expected);
        QFile written(expected);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), BuiltInTorrent());
    }

    void missingResourceIsReportedAndNothingWritten()
    {
        QTemporaryDir temp;
        CScriptedDesktop desktop;
        CQuillfenApp::Environment environment = Environment(temp.path());
        environment.torrentResource = QStringLiteral(":/TORRENT/missing");
        CQuillfenApp app(environment);
        QVERIFY(!app.ExtractPayloadTorrent());
        QCOMPARE(desktop.messageTexts(), QStringList{QString::fromUtf8(u8"种子文件资源不存在！")});
        QCOMPARE(desktop.messages.first().icon, CDesktop::Icon::Stop);
        QVERIFY(QDir(temp.path()).isEmpty());
    }

    void unwritableTempFolderEndsBeforeAnythingStarts()
    {
        QTemporaryDir temp;
        CScriptedDesktop desktop;
        const QString missing = temp.filePath(QStringLiteral("no/such/folder"));
        CQuillfenApp::Environment environment = Environment(missing);
        int enginesCreated = 0;
        environment.engineLife = [&](CTorrentEngine* engine) { enginesCreated += engine ? 1 : 0; };
        CQuillfenApp app(environment);
        QCOMPARE(app.InitInstance(), 1);
        QCOMPARE(enginesCreated, 0);
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages.first().icon, CDesktop::Icon::Stop);
        QVERIFY(desktop.messages.first().text.contains(QDir::toNativeSeparators(missing + QStringLiteral("/seed.dat"))));
    }

    void secondInstanceHandsOverAndStartsNothing()
    {
        QTemporaryDir temp;
        CSingleInstance running(QStringLiteral("startup-test"));
        QVERIFY(running.Claim());

        CScriptedDesktop desktop;
        CQuillfenApp::Environment environment = Environment(temp.path());
        environment.instanceKey = QStringLiteral("startup-test");
        int enginesCreated = 0;
        environment.engineLife = [&](CTorrentEngine* engine) { enginesCreated += engine ? 1 : 0; };
        CQuillfenApp app(environment);
        QCOMPARE(app.InitInstance(), 0);
        QCOMPARE(enginesCreated, 0);
        QVERIFY(QDir(temp.path()).isEmpty());  // a second instance never touches seed.dat
        QVERIFY(desktop.messages.isEmpty());
    }

    void secondStartsMessageFollowsItsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("file");
        QTest::newRow("no arguments") << QStringList{} << false << QString();
        QTest::newRow("a file") << QStringList{QStringLiteral("/tmp/a.torrent")} << true << "/tmp/a.torrent";
        QTest::newRow("switch then file") << QStringList{QStringLiteral("-x"), QStringLiteral("b")} << true << "b";
        QTest::newRow("first file wins") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true << "a";
        QTest::newRow("print switch") << QStringList{QStringLiteral("-p"), QStringLiteral("a")} << false << QString();
        QTest::newRow("switches only") << QStringList{QStringLiteral("-x")} << false << QString();
    }
    void secondStartsMessageFollowsItsArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, open);
        QFETCH(QString, file);
        const InstanceMessage message = CQuillfenApp::MessageForArguments(arguments);
        QCOMPARE(message.kind == InstanceMessage::Kind::Open, open);
        QCOMPARE(message.file, file);
    }

private:
    static CQuillfenApp::Environment Environment(const QString& tempDir)
    {
        CQuillfenApp::Environment environment = CQuillfenApp::DefaultEnvironment({});
        environment.tempDir = tempDir;
        environment.instanceKey = QStringLiteral("startup-%1").arg(QCoreApplication::applicationPid());
        environment.sessionConfig = MakeLoopbackConfig(QStringLiteral("127.0.0.1"));
        return environment;
    }

    CPrivateRuntimeFolder m_runtime;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
