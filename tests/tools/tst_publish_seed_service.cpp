// `quillfen-publish seed` as a service runs it: a stop signal ends it cleanly
// and at once, and its metrics endpoint serves /metrics alone, on the one
// address it was given, and refuses an address it cannot use before anything
// starts.
#include "HttpFetch.h"
#include "LoopbackPorts.h"
#include "SeedProcess.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

namespace {
// The path is a compile-time definition, so the tests run the tool the build names and not one
// found on PATH.
const QString kTool = QStringLiteral(QUILLFEN_PUBLISH_TOOL);
const QHostAddress kSeedAddress(QStringLiteral("127.0.0.2"));
}  // namespace

class TestPublishSeedService : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, which Qt skips if a check in here fails. The tool under test
    // makes both torrents, and both describe the same payload file.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The sample payload and its torrent; the torrent's tracker is not
        // there, which the seeder takes in its stride.
        QProcess sample;
        sample.start(kTool, {QStringLiteral("sample"), QStringLiteral("--size"), QStringLiteral("300000"),
                             QStringLiteral("--out"), m_dir.path()});
        QVERIFY(sample.waitForFinished(60000));
        QCOMPARE(sample.exitCode(), 0);
        // Exactly one torrent may match, because the payload's path is derived from its name
        // below. The listing has to come before make-torrent, which puts a second .torrent file in
        // the same folder.
        const QStringList torrents = QDir(m_dir.path()).entryList({QStringLiteral("*.torrent")});
        QCOMPARE(torrents.size(), 1);
        m_torrent = QDir(m_dir.path()).filePath(torrents.first());
        // The same payload with one tracker, over HTTP, whose port is
        // closed: its announces fail at once.
        QProcess make;
        m_refusedTrackerTorrent = m_dir.filePath(QStringLiteral("refused-tracker.torrent"));
        // The payload lies beside its torrent under the same name without the suffix: chopping the
        // 8 characters of ".torrent" turns "x.bin.torrent" into "x.bin".
        make.start(kTool, {QStringLiteral("make-torrent"), m_torrent.chopped(int(qstrlen(".torrent"))),
                           QStringLiteral("--tracker"), QStringLiteral("http://127.0.0.1:1/announce"),
                           QStringLiteral("--out"), m_refusedTrackerTorrent});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
    }

    void stopSignalEndsTheSeederCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM (the service manager)") << int(SIGTERM);
        QTest::newRow("SIGINT (Ctrl-C)") << int(SIGINT);
    }
    void stopSignalEndsTheSeederCleanly()
    {
        QFETCH(int, signalNumber);
        const int metricsPort = FreeTcpPort(kSeedAddress);
        CSeedProcess seeder(kTool);
        QVERIFY(seeder.Start(SeedArguments(QStringLiteral("127.0.0.2:%1").arg(metricsPort))));
        QVERIFY2(seeder.WaitForLine(QStringLiteral(" seeding")), qPrintable(seeder.Output()));

        ::kill(pid_t(seeder.Process().processId()), signalNumber);
        // Within the service's stop timeout (TimeoutStopSec=15 in its unit),
        // after which systemd would kill it.
        QVERIFY2(seeder.Process().waitForFinished(15000), "the seeder is still running 15 s after the signal");
        QCOMPARE(seeder.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(seeder.Process().exitCode(), 0);
        QVERIFY2(seeder.Output().endsWith(QStringLiteral("stopping\n")), qPrintable(seeder.Output()));
    }

    // Under systemd (which sets INVOCATION_ID and JOURNAL_STREAM for its
    // services) or with --journal the status lines are few: the first, and
    // one at each change (here: seeding, then announces failing, the
    // torrent's tracker refusing connections); at a terminal one a second.
    // The four seeders run side by side.
    void statusLinesFitWhereTheyGo()
    {
        // In each case, variable is the one environment variable to set, or null for none, options
        // are added to the command line, and journal tells whether few status lines are expected.
        const struct {
            const char* name;
            const char* variable;
            QStringList options;
            bool journal;
        } cases[] = {{"terminal", nullptr, {}, false},
                     {"systemd: INVOCATION_ID", "INVOCATION_ID", {}, true},
                     {"systemd: JOURNAL_STREAM", "JOURNAL_STREAM", {}, true},
                     {"--journal", nullptr, {QStringLiteral("--journal")}, true}};
        // The vector owns the seeders, so they outlive the loop that starts them and run side by
        // side while they are watched.
        std::vector<std::unique_ptr<CSeedProcess>> seeders;
        for (const auto& run : cases) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The test may itself run under systemd and pass these variables on, which would make
            // the terminal case look like a journal. Both are removed, then at most one is put
            // back, so each is shown to be enough alone.
            environment.remove(QStringLiteral("INVOCATION_ID"));
            environment.remove(QStringLiteral("JOURNAL_STREAM"));
            if (run.variable) environment.insert(QLatin1String(run.variable), QStringLiteral("8:123456"));
            auto seeder = std::make_unique<CSeedProcess>(kTool);
            seeder->Process().setProcessEnvironment(environment);
            QVERIFY(seeder->Start(QStringList{m_refusedTrackerTorrent, m_dir.path(), QStringLiteral("--bind"),
                                              kSeedAddress.toString(), QStringLiteral("--port"), QStringLiteral("0")} +
                                  run.options));
            seeders.push_back(std::move(seeder));
        }
        // Picks the status lines out of everything printed so far. Other output, such as the
        // report of the check at start, does not begin with "peers " and is not counted.
        const auto statusLines = [](CSeedProcess& seeder) {
            return seeder.Output().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^peers ")));
        };
        // The time serves the failure message alone; no check depends on it.
        QElapsedTimer clock;
        clock.start();
        const auto announcesFailing = [&](CSeedProcess& seeder) {
            return !statusLines(seeder).filter(QStringLiteral("announces failing")).isEmpty();
        };
        // The terminal's seeder, started with the others, has printed six
        // lines: six seconds of status for each.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Both conditions are needed. Six terminal lines show that enough time has passed
                // for a seeder printing every second to exceed the limit of three below, and the
                // failing announces show that the last expected change has been reported.
                return statusLines(*seeders[0]).size() >= 6 && announcesFailing(*seeders[1]) &&
                       announcesFailing(*seeders[2]) && announcesFailing(*seeders[3]);
            },
            30000));
        for (std::size_t i = 0; i < seeders.size(); ++i) {
            const QStringList lines = statusLines(*seeders[i]);
            const QString said = QStringLiteral("%1: %2 status lines in %3 ms:\n%4")
                                     .arg(QLatin1String(cases[i].name))
                                     .arg(lines.size())
                                     .arg(clock.elapsed())
                                     .arg(seeders[i]->Output());
            // The terminal's count was already settled by the wait above.
            if (!cases[i].journal) continue;
            // Three is the first line, the change to seeding and the change to failing announces.
            // Fewer is fine, as when the first line already says seeding.
            QVERIFY2(lines.size() <= 3, qPrintable(said));
            // The filter matches each line by itself, so "$" is the end of that line and needs no
            // multiline option.
            QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral(" seeding$"))).isEmpty(), qPrintable(said));
        }
    }

    void metricsAddressIsCheckedBeforeStarting_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("no port") << QStringLiteral("127.0.0.2");
        QTest::newRow("port 0") << QStringLiteral("127.0.0.2:0");
        // Above the highest port, 65535. Cut to 16 bits it would become 4464 and pass for a valid
        // port.
        QTest::newRow("port out of range") << QStringLiteral("127.0.0.2:70000");
        QTest::newRow("port not a number") << QStringLiteral("127.0.0.2:http");
        QTest::newRow("no address") << QStringLiteral(":9710");
        QTest::newRow("a name") << QStringLiteral("localhost:9710");
        QTest::newRow("not an address") << QStringLiteral("127.0.0.300:9710");
        // This and the next row are well-formed addresses, but they stand for every interface,
        // while the endpoint is to be served on one address.
        QTest::newRow("every IPv4 address") << QStringLiteral("0.0.0.0:9710");
        QTest::newRow("every IPv6 address") << QStringLiteral("[::]:9710");
        // Without brackets this is ambiguous: the whole text is also a valid IPv6 address, with
        // 9710 as its last group.
        QTest::newRow("IPv6 without brackets") << QStringLiteral("::1:9710");
    }
    // Exit status 2 stands for an endpoint refused as written. One that is well formed but cannot
    // be listened on gives 3, as metricsPortTakenIsAConfigurationError checks.
    void metricsAddressIsCheckedBeforeStarting()
    {
        QFETCH(QString, endpoint);
        QProcess seeder;
        // SeedArguments leaves out the subcommand, so it goes in front here.
        seeder.start(kTool, QStringList{QStringLiteral("seed")} + SeedArguments(endpoint));
        QVERIFY(seeder.waitForFinished(10000));
        QCOMPARE(seeder.exitCode(), 2);
        QVERIFY(QString::fromUtf8(seeder.readAllStandardError()).contains(QStringLiteral("--metrics wants ADDRESS:PORT")));
        QVERIFY(seeder.readAllStandardOutput().isEmpty());  // it never started seeding
    }

    void metricsPortTakenIsAConfigurationError()
    {
        // Listening on port 0 lets the system pick a free port, which serverPort() then tells. The
        // server must stay in scope until the seeder has exited, because its destructor would free
        // the port.
        QTcpServer taken;
        QVERIFY(taken.listen(kSeedAddress, 0));
        QProcess seeder;
        seeder.start(kTool, QStringList{QStringLiteral("seed")} +
                                SeedArguments(QStringLiteral("127.0.0.2:%1").arg(taken.serverPort())));
        QVERIFY(seeder.waitForFinished(30000));
        QCOMPARE(seeder.exitCode(), 3);
        QVERIFY(QString::fromUtf8(seeder.readAllStandardError()).contains(QStringLiteral("cannot serve metrics")));
    }

    void metricsServesGetMetricsAlone()
    {
        const int port = FreeTcpPort(kSeedAddress);
        CSeedProcess seeder(kTool);
        QVERIFY(seeder.Start(SeedArguments(QStringLiteral("127.0.0.2:%1").arg(port))));
        // Once seeding is reported the payload counts as complete, which the ratio of 1 checked
        // below relies on.
        QVERIFY2(seeder.WaitForLine(QStringLiteral(" seeding")), qPrintable(seeder.Output()));
        const QString base = QStringLiteral("http://127.0.0.2:%1").arg(port);

        const HttpReply metrics = HttpFetch(QUrl(base + QStringLiteral("/metrics")));
        QVERIFY2(metrics.status == 200, qPrintable(metrics.error));
        QCOMPARE(metrics.contentType, QByteArray("text/plain; version=0.0.4; charset=utf-8"));
        // The leading newline ties the match to the start of a line, here and in the checks below.
        QVERIFY(metrics.body.contains("\n# TYPE quillfen_seed_uploaded_bytes_total counter\n"));
        // Only the presence of the series is checked here, with any value; that it rises above
        // zero is awaited at the end of the test.
        QVERIFY(metrics.body.contains("\nquillfen_seed_announces_total{result=\"error\"} "));
        CheckWithPromtool(metrics.body);
        // Every series the alert rules watch is served.
        QFile rules(QStringLiteral(QUILLFEN_SEED_RULES));
        QVERIFY(rules.open(QIODevice::ReadOnly));
        QSet<QString> watched;
        // The names are taken from the plain text of the rules file, wherever they stand in it,
        // and the set drops repeats.
        const QRegularExpression seriesName(QStringLiteral("quillfen_seed_[a-z_]+"));
        for (auto it = seriesName.globalMatch(QString::fromUtf8(rules.readAll())); it.hasNext();)
            watched << it.next().captured();
        // Guards the loop below, which would pass without checking anything if the pattern found
        // no names.
        QVERIFY(watched.contains(QStringLiteral("quillfen_seed_payload_complete_ratio")));
        // The space after the name keeps a shorter name from matching a longer one:
        // "quillfen_seed_announces " is not found in a line for quillfen_seed_announces_total.
        for (const QString& name : watched)
            QVERIFY2(metrics.body.contains("\n# TYPE " + name.toUtf8() + ' '), qPrintable(name));
        // A full seed without an upload limit.
        QVERIFY(metrics.body.contains("\nquillfen_seed_payload_complete_ratio 1\n"));
        QVERIFY(metrics.body.contains("\nquillfen_seed_upload_limit_bytes_per_second 0\n"));

        // An unknown path gives 404, and the right path with another method gives 405. "/metrics/"
        // shows that the path must match exactly, and HEAD is refused although it only reads.
        const struct {
            const char* method;
            const char* path;
            int status;
        } refused[] = {{"GET", "/", 404},           {"GET", "/metrics/", 404}, {"GET", "/other", 404},
                       {"POST", "/metrics", 405},   {"PUT", "/metrics", 405},  {"DELETE", "/metrics", 405},
                       {"HEAD", "/metrics", 405}};
        for (const auto& request : refused) {
            const HttpReply reply = HttpFetch(QUrl(base + QLatin1String(request.path)), request.method);
            QVERIFY2(reply.status == request.status,
                     qPrintable(QStringLiteral("%1 %2: %3 %4")
                                    .arg(QLatin1String(request.method), QLatin1String(request.path))
                                    .arg(reply.status)
                                    .arg(reply.error)));
        }
        // The torrent's tracker (127.0.0.1:9800) is not there: the failed
        // announces are counted.
        const QRegularExpression failedAnnounces(QStringLiteral("^quillfen_seed_announces_total\\{result=\"error\"\\} [1-9]"),
                                                 QRegularExpression::MultilineOption);
        // The metrics are fetched anew at each try. The first digit must be 1 to 9, so a count of
        // 0 does not match while 1 or 12 does.
        QTRY_VERIFY_WITH_TIMEOUT(
            failedAnnounces.match(QString::fromUtf8(HttpFetch(QUrl(base + QStringLiteral("/metrics"))).body)).hasMatch(),
            30000);

        // The given address alone: the same port elsewhere on loopback is closed.
        QTcpSocket elsewhere;
        elsewhere.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), quint16(port));
        QVERIFY(!elsewhere.waitForConnected(2000));
    }

private:
    // The endpoint is passed on unchecked, so that the rows of
    // metricsAddressIsCheckedBeforeStarting can hand in malformed ones.
    QStringList SeedArguments(const QString& metricsEndpoint) const
    {
        return {m_torrent,          m_dir.path(),   QStringLiteral("--bind"),    kSeedAddress.toString(),
                QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--metrics"), metricsEndpoint};
    }

    // Pipes the text through "promtool check metrics", which reads standard input. A machine
    // without promtool fails the test rather than skipping this check.
    static void CheckWithPromtool(const QByteArray& text)
    {
        const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
        QVERIFY2(!promtool.isEmpty(), "promtool is not installed (scripts/install-deps.sh installs prometheus)");
        QProcess check;
        // With the channels merged, one readAll() returns complaints from either of them.
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(check.waitForStarted(5000));
        check.write(text);
        // promtool reads until the end of its input; with the channel left open it would wait for
        // more and the wait below would time out.
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        const QString said = QString::fromUtf8(check.readAll());
        // Any output counts as a failure, so remarks on style are caught even when the exit status
        // is 0.
        QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), qPrintable(said));
    }

    // Holds the payload and both torrents, and is deleted with its contents when the test object
    // goes.
    QTemporaryDir m_dir;
    QString m_torrent;
    QString m_refusedTrackerTorrent;
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishSeedService)
#include "tst_publish_seed_service.moc"
