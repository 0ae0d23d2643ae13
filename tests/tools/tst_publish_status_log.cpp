// The seeder's status lines over a made-up hour of seconds: in a journal one
// a minute plus one at each change an operator acts on, at a terminal one a
// second.
#include "SeedStatusLog.h"
#include "TestMain.h"

#include <algorithm>
#include <functional>

namespace {
// What the seeder sees at second 't' of a scenario.
using Scenario = std::function<void(int t, PayloadStatus& status, SeedMetrics& metrics)>;
}  // namespace
// Lets a Scenario travel in a QVariant, as test columns and QFETCH need. The macro must stand at
// global scope, so the unnamed namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(Scenario)
namespace {

// The seconds at which a line went out, over 'seconds' seconds.
QList<int> LineSeconds(CSeedStatusLog::Cadence cadence, int seconds, const Scenario& scenario,
                       QStringList* lines = nullptr) {
    // One log sees the whole run, since a change can only be told against the seconds before it.
    CSeedStatusLog log(cadence);
    QList<int> printed;
    for (int t = 0; t < seconds; ++t) {
        // Status and metrics start afresh each second, so a scenario sets the values that hold at
        // t, not increments. One that sets nothing means quiet seeding.
        PayloadStatus status;
        status.state = TorrentState::Seeding;
        SeedMetrics metrics;
        scenario(t, status, metrics);
        // The time is handed in as milliseconds, so long runs need no waiting: second 60 is 60000.
        // Widening t before multiplying keeps the product from overflowing an int.
        const QString line = log.Next(status, metrics, qint64(t) * 1000);
        if (line.isEmpty()) continue;
        printed << t;
        if (lines) *lines << line;
    }
    return printed;
}
}  // namespace

class TestPublishStatusLog : public QObject {
    Q_OBJECT
private slots:
    // In the expected seconds a line comes at 0, at each change, and 60 seconds after the last
    // line if nothing changed. The second equal to the length of the run is no longer played.
    void journalLines_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("seeding quietly: the first line, then one a minute")
            << 200 << Scenario([](int, PayloadStatus&, SeedMetrics&) {}) << QList<int>{0, 60, 120, 180};
        // The change at 25 restarts the minute, so the next lines are due at 85 and 145 instead of
        // 60 and 120.
        QTest::newRow("checking, then seeding: a line at the change, the minute counted from it")
            << 150 << Scenario([](int t, PayloadStatus& status, SeedMetrics&) {
                   if (t < 25) status.state = TorrentState::CheckingFiles;
               })
            << QList<int>{0, 25, 85, 145};
        // The progress climbs from 0 to 0.98 without a line; only the new state at 50 brings one.
        // The next would be due at 110, after the end.
        QTest::newRow("filling from the swarm: the percentage alone is no change")
            << 70 << Scenario([](int t, PayloadStatus& status, SeedMetrics&) {
                   status.state = t < 50 ? TorrentState::Downloading : TorrentState::Seeding;
                   status.progress = float(t) / 50;
               })
            << QList<int>{0, 50};
        // The failures count from 1 at second 10 to 6 at second 35 and then stay, yet only the
        // first brings a line. The next line after 40 would be due at 100, just past the end.
        QTest::newRow("announces fail from second 10, answered again at 40")
            << 100 << Scenario([](int t, PayloadStatus&, SeedMetrics& metrics) {
                   metrics.announcesOk = t >= 40 ? 2 : 1;
                   metrics.announcesFailed = t >= 10 ? 1 + (std::min(t, 39) - 10) / 5 : 0;  // retried every 5 s
               })
            << QList<int>{0, 10, 40};
        // Each rise of the count brings a line, even one second after another, and the minute then
        // runs from 31 to 91.
        QTest::newRow("peers banned at 30 and 31, none more")
            << 100 << Scenario([](int t, PayloadStatus&, SeedMetrics& metrics) {
                   metrics.bannedPeers = t >= 31 ? 2 : t >= 30 ? 1 : 0;
               })
            << QList<int>{0, 30, 31, 91};
        // The state stays Seeding throughout, so the two later lines come from the error alone,
        // once when it appears and once when it clears.
        QTest::newRow("stopped on an error and back") << 50 << Scenario([](int t, PayloadStatus& status, SeedMetrics&) {
            if (t >= 20 && t < 30) status.stoppedOn = {EngineError::Kind::FileMissing, QStringLiteral("/x"), {}};
        }) << QList<int>{0, 20, 30};
    }
    void journalLines() {
        QFETCH(int, seconds);
        QFETCH(Scenario, scenario);
        QFETCH(QList<int>, expected);
        QCOMPARE(LineSeconds(CSeedStatusLog::Cadence::OnChange, seconds, scenario), expected);
    }

    // Nothing changes in this scenario, so the cadence alone accounts for the 90 lines.
    void terminalLinesEverySecond() {
        QCOMPARE(LineSeconds(CSeedStatusLog::Cadence::EverySecond, 90, [](int, PayloadStatus&, SeedMetrics&) {}).size(),
                 90);
    }

    // The line says what changed.
    void lineNamesFailingAnnouncesAndBans() {
        // Lines are due at seconds 0, 5, 10 and 11: the first, the failing announce, the ban and
        // the stop.
        QStringList lines;
        LineSeconds(
            CSeedStatusLog::Cadence::OnChange, 12,
            [](int t, PayloadStatus& status, SeedMetrics& metrics) {
                status.numPeers = 3;
                status.totalUploaded = 5000;
                metrics.announcesFailed = t >= 5 ? 1 : 0;
                metrics.bannedPeers = t >= 10 ? 1 : 0;
                if (t >= 11) status.stoppedOn = {EngineError::Kind::FileMissing, QStringLiteral("/x"), {}};
            },
            &lines);
        // Checked first because a failure returns here, before the indexing below could run past
        // the end.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QStringLiteral("peers 3 ")) && lines[0].contains(QStringLiteral("(5000 bytes)")) &&
                     lines[0].endsWith(QStringLiteral(" seeding")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QStringLiteral("announces failing")), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("banned 1")), qPrintable(lines[2]));
        // A stop without the library's words still says why in a few words.
        QVERIFY2(lines[3].contains(QStringLiteral("stopped: ")) && !lines[3].endsWith(QStringLiteral("stopped: ")),
                 qPrintable(lines[3]));
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishStatusLog)
#include "tst_publish_status_log.moc"
