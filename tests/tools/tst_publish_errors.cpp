// quillfen-publish tells why it stops: each configuration error of the seed
// command ends with its exit status and a message that names the file or the
// value and the reason, before anything is seeded; every command answers
// --help.
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {
// QStringLiteral takes only a string literal, so the build must define the macro as a quoted path.
const QString kTool = QStringLiteral(QUILLFEN_PUBLISH_TOOL);
const QString kSeedAddress = QStringLiteral("127.0.0.2");

// What one run of the tool left behind. A status of -1 means that no normal exit was seen, and
// both texts are then empty; the rows expect 0, 2 or 3, so -1 can't pass for an expected result.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the tool to its end and blocks meanwhile. Arguments go to the process as a list, without a
// shell, so a folder name with spaces needs no quoting.
Outcome Run(const QStringList& arguments) {
    QProcess process;
    process.start(kTool, arguments);
    Outcome outcome;
    // False also when the program could not be started. A seed command that wrongly goes on
    // seeding ends here after 30 seconds: the caller gets status -1, and the QProcess destructor
    // kills the child, so it doesn't outlive the row.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return outcome;
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}
}  // namespace

// QtTest calls initTestCase() once before the rest, then each ..._data() slot ahead of the test it
// is named after, which runs once per row. The rows share the files made at the start and only
// read them.
class TestPublishErrors : public QObject {
    Q_OBJECT
private slots:
    // Makes the good torrent with the tool itself, then the broken ones beside it. A check that
    // fails here makes QtTest skip the test functions, since their rows would have nothing to work
    // on.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const Outcome sample = Run({QStringLiteral("sample"), QStringLiteral("--size"), QStringLiteral("200000"),
                                    QStringLiteral("--out"), m_dir.path()});
        QCOMPARE(sample.status, 0);
        // The torrent's name is the tool's choice, so it is looked up by pattern. This has to come
        // before the other *.torrent entries are made below: the pattern would match them too, the
        // folder included, and the first match might be a broken one.
        m_torrent = QDir(m_dir.path()).filePath(QDir(m_dir.path()).entryList({QStringLiteral("*.torrent")}).value(0));
        QVERIFY(QFile::exists(m_torrent));
        // A torrent whose bytes are no bencoding, and one cut short.
        QFile corrupt(m_dir.filePath(QStringLiteral("corrupt.torrent")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        // Bencoding can't begin with '<', so parsing fails at the first byte.
        corrupt.write("<html>404 Not Found</html>");
        QFile whole(m_torrent);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(m_dir.filePath(QStringLiteral("cut.torrent")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // These bytes begin as a valid torrent, but the outer dictionary is never closed, so the
        // parser fails only on running out of data. The file is flushed and closed when 'cut' goes
        // out of scope, before the tool reads it.
        cut.write(whole.readAll().left(100));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("a folder.torrent")));
    }

    // Status 2 goes with a command line that is wrong in itself, status 3 with a well-formed one
    // that meets a bad file or a port in use. The placeholders stay in the rows because the held
    // port is known only once the test function listens.
    void seedConfigurationErrorSaysWhy_data() {
        // Placeholders: {TORRENT} the good torrent, {DIR} the sandbox, {PORT} a
        // port held by another program on the seeder's address.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said");  // each must be in standard error
        // Port 0 lets the system pick a free port, so that in the rows using this the listening
        // port is not a second cause of failure.
        const QStringList bind{QStringLiteral("--bind"), kSeedAddress, QStringLiteral("--port"), QStringLiteral("0")};
        QTest::newRow("missing torrent")
            << (QStringList{QStringLiteral("{DIR}/missing.torrent"), QStringLiteral("{DIR}")} + bind) << 3
            << QStringList{QStringLiteral("{DIR}/missing.torrent"), QStringLiteral("does not exist")};
        QTest::newRow("unreadable torrent: a folder")
            << (QStringList{QStringLiteral("{DIR}/a folder.torrent"), QStringLiteral("{DIR}")} + bind) << 3
            << QStringList{QStringLiteral("{DIR}/a folder.torrent"), QStringLiteral("is a folder")};
        QTest::newRow("corrupt torrent")
            << (QStringList{QStringLiteral("{DIR}/corrupt.torrent"), QStringLiteral("{DIR}")} + bind) << 3
            << QStringList{QStringLiteral("{DIR}/corrupt.torrent"), QStringLiteral("not valid bencoding")};
        QTest::newRow("torrent cut short")
            << (QStringList{QStringLiteral("{DIR}/cut.torrent"), QStringLiteral("{DIR}")} + bind) << 3
            << QStringList{QStringLiteral("{DIR}/cut.torrent"), QStringLiteral("not valid bencoding")};
        // Leaves out 'bind', because here --port itself has to name the held port.
        QTest::newRow("listening port in use")
            << QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"), QStringLiteral("--bind"), kSeedAddress,
                           QStringLiteral("--port"),    QStringLiteral("{PORT}")}
            << 3 << QStringList{QStringLiteral("cannot listen on 127.0.0.2:{PORT}"), QStringLiteral("ss -ltnp")};
        // The reverse of the row above: the listening port is free and only the metrics endpoint
        // meets the held one.
        QTest::newRow("metrics port in use")
            << (QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"), QStringLiteral("--metrics"),
                            QStringLiteral("127.0.0.2:{PORT}")} +
                bind)
            << 3 << QStringList{QStringLiteral("cannot serve metrics on 127.0.0.2:{PORT}")};
        QTest::newRow("bad --metrics") << (QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"),
                                                       QStringLiteral("--metrics"), QStringLiteral("localhost:9710")} +
                                           bind)
                                       << 2 << QStringList{QStringLiteral("--metrics wants ADDRESS:PORT")};
        QTest::newRow("bad --port") << QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"),
                                                   QStringLiteral("--port"), QStringLiteral("http")}
                                    << 2 << QStringList{QStringLiteral("--port wants a port number")};
        // One above the upper bound of 64.
        QTest::newRow("bad --offers") << QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"),
                                                     QStringLiteral("--offers"), QStringLiteral("65")}
                                      << 2 << QStringList{QStringLiteral("--offers wants a number of pieces from 0 to 64")};
        // 2 is within the range for --offers, so only the combination can be at fault.
        QTest::newRow("--offers with --super-seed")
            << QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"), QStringLiteral("--offers"),
                           QStringLiteral("2"), QStringLiteral("--super-seed")}
            << 2 << QStringList{QStringLiteral("--super-seed and --offers"), QStringLiteral("give one")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("{TORRENT}"), QStringLiteral("{DIR}"),
                                                       QStringLiteral("--seed-ratio"), QStringLiteral("2")}
                                        << 2
                                        << QStringList{QStringLiteral("seed-ratio"), QStringLiteral("seed --help")};
        QTest::newRow("folder missing") << QStringList{QStringLiteral("{TORRENT}")} << 2
                                        << QStringList{QStringLiteral("give the torrent file and the payload folder")};
        // As the unit starts it when /etc/quillfen/seed/NAME.conf is not there:
        // the variables are empty.
        QTest::newRow("configuration file missing")
            << QStringList{QStringLiteral("--conf"), QStringLiteral("{DIR}/launch.conf"), QString(),
                           QStringLiteral("{DIR}")}
            << 3 << QStringList{QStringLiteral("configuration file {DIR}/launch.conf does not exist")};
        // The good torrent stands in as a configuration file that exists but doesn't set the
        // variable, so the error differs from that of a missing file.
        QTest::newRow("configuration file without torrent")
            << QStringList{QStringLiteral("--conf"), QStringLiteral("{TORRENT}"), QString(), QStringLiteral("{DIR}")}
            << 3 << QStringList{QStringLiteral("set QUILLFEN_SEED_TORRENT in {TORRENT}")};
    }
    void seedConfigurationErrorSaysWhy() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, said);
        QTcpServer holder;  // another program on the port
        // Listening is enough to hold the port; no connection is accepted. 'holder' lives until
        // the function returns, so the port stays taken while the tool runs, and each row gets a
        // new one.
        QVERIFY(holder.listen(QHostAddress(kSeedAddress), 0));
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("{TORRENT}"), m_torrent)
                .replace(QStringLiteral("{DIR}"), m_dir.path())
                .replace(QStringLiteral("{PORT}"), QString::number(holder.serverPort()));
        };
        QStringList filled{QStringLiteral("seed")};
        for (const QString& argument : arguments) filled << fill(argument);

        const Outcome outcome = Run(filled);
        QVERIFY2(outcome.status == status,
                 qPrintable(QStringLiteral("status %1, said: %2").arg(outcome.status).arg(outcome.err)));
        // The parts are looked for one by one, so their order and the words between them are free
        // to change.
        for (const QString& part : said) QVERIFY2(outcome.err.contains(fill(part)), qPrintable(outcome.err));
        QVERIFY2(!outcome.out.contains(QStringLiteral("listening on")), qPrintable(outcome.out));  // nothing was seeded
    }

    // Here the placeholder is a bare DIR, replaced wherever these capitals occur, so a new row
    // must not use them for anything else.
    void otherCommandsNameTheFileAndTheReason_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("info-hash of a missing file")
            << QStringList{QStringLiteral("info-hash"), QStringLiteral("DIR/missing.torrent")} << 3
            << QStringLiteral("DIR/missing.torrent does not exist");
        QTest::newRow("info-hash of a corrupt file")
            << QStringList{QStringLiteral("info-hash"), QStringLiteral("DIR/corrupt.torrent")} << 3
            << QStringLiteral("DIR/corrupt.torrent is not a torrent");
        QTest::newRow("digest of a missing file")
            << QStringList{QStringLiteral("digest"), QStringLiteral("DIR/missing.exe")} << 3
            << QStringLiteral("cannot read DIR/missing.exe");
        QTest::newRow("make-torrent of a missing installer")
            << QStringList{QStringLiteral("make-torrent"), QStringLiteral("DIR/missing.exe"),
                           QStringLiteral("--tracker"), QStringLiteral("http://127.0.0.1:9800/announce")}
            << 3 << QStringLiteral("DIR/missing.exe is not a file");
        QTest::newRow("unknown command") << QStringList{QStringLiteral("serve")} << 2
                                         << QStringLiteral("unknown command 'serve'");
        QTest::newRow("no command") << QStringList{} << 2 << QStringLiteral("give a command");
    }
    void otherCommandsNameTheFileAndTheReason() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, said);
        // QFETCH made a local copy, so the row's own data keeps its placeholder.
        for (QString& argument : arguments) argument.replace(QStringLiteral("DIR"), m_dir.path());
        const Outcome outcome = Run(arguments);
        QVERIFY2(outcome.status == status,
                 qPrintable(QStringLiteral("status %1, said: %2").arg(outcome.status).arg(outcome.err)));
        QVERIFY2(outcome.err.contains(said.replace(QStringLiteral("DIR"), m_dir.path())), qPrintable(outcome.err));
    }

    void everyCommandAnswersHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::newRow("quillfen-publish --help")
            << QStringList{QStringLiteral("--help")} << QStringLiteral("usage: quillfen-publish COMMAND");
        QTest::newRow("quillfen-publish -h")
            << QStringList{QStringLiteral("-h")} << QStringLiteral("usage: quillfen-publish COMMAND");
        // The command goes into both the row's name and the usage expected, "usage:
        // quillfen-publish digest" for instance. A new command has to be added to this list to be
        // covered.
        for (const char* command : {"sample", "make-torrent", "digest", "info-hash", "seed"}) {
            QTest::addRow("%s --help", command)
                << QStringList{QLatin1String(command), QStringLiteral("--help")}
                << QStringLiteral("usage: quillfen-publish %1").arg(QLatin1String(command));
        }
        // Help wins over what else is wrong or missing.
        QTest::newRow("seed -h without its arguments")
            << QStringList{QStringLiteral("seed"), QStringLiteral("-h")} << QStringLiteral("--fill-from-swarm");
    }
    // Help that was asked for is a success: status 0, the usage on standard output and nothing on
    // standard error.
    void everyCommandAnswersHelp() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        const Outcome outcome = Run(arguments);
        QCOMPARE(outcome.status, 0);
        QVERIFY2(outcome.out.contains(usage), qPrintable(outcome.out));
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    }

private:
    // Serves as the payload folder too, since the sample is written into it. It is deleted with
    // the test object, when main() returns.
    QTemporaryDir m_dir;
    QString m_torrent;
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishErrors)
#include "tst_publish_errors.moc"
