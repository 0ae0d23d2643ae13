// The publisher's tool where a publisher runs it: on a server or in a
// container, with no locale at all or the C locale. It makes the torrent of
// an installer whose name and folder are not ASCII, hashing every piece, and
// digests it, exactly as under a UTF-8 locale.
#include "FailureText.h"
#include "SamplePayload.h"
#include "TestMain.h"
#include "TorrentMaker.h"
#include "Utf8Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

class TestPublishAnyLocale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString folder = QDir(m_dir.path()).filePath(Utf8(u8"发布 目录 Ω"));
        QVERIFY(QDir().mkpath(folder));
        m_installer = QDir(folder).filePath(Utf8(u8"《Lumatrel》客户端 Ünï 😀.exe"));
        const auto written = WriteSamplePayload(m_installer, 300 * 1024 + 7);
        QVERIFY2(written, qPrintable(FailureText(written)));
        // The same torrent made in this process, under a UTF-8 character type.
        TorrentMakeOptions options;
        options.trackers = {QStringLiteral("http://127.0.0.1:9800/announce")};
        options.creationDate = 1259107200;
        options.pieceLength = 16 * 1024;
        options.executable = true;
        const auto made = MakeTorrent(m_installer, options);
        QVERIFY2(made, qPrintable(FailureText(made)));
        const auto expected = InspectTorrent(made.Value());
        QVERIFY2(expected, qPrintable(FailureText(expected)));
        m_expected = expected.Value();
    }

    // Each row is the whole environment the tool starts with (plus PATH and
    // HOME, and the sanitizers' settings of a checking build).
    void makeTorrentAndDigestOfANonAsciiName_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("empty environment") << QStringList{};
        QTest::newRow("LC_ALL=C") << QStringList{QStringLiteral("LC_ALL=C")};
        QTest::newRow("LC_CTYPE=POSIX") << QStringList{QStringLiteral("LC_CTYPE=POSIX")};
        QTest::newRow("LANG=C") << QStringList{QStringLiteral("LANG=C")};
    }
    void makeTorrentAndDigestOfANonAsciiName()
    {
        QFETCH(QStringList, environment);
        static int run = 0;
        const QString torrent = QDir(m_dir.path()).filePath(Utf8(u8"种子 %1.torrent").arg(++run));

        QString made;
        QVERIFY2(Run(environment,
                     {QStringLiteral("make-torrent"), m_installer, QStringLiteral("--tracker"),
                      QStringLiteral("http://127.0.0.1:9800/announce"), QStringLiteral("--creation-date"),
                      QStringLiteral("1259107200"), QStringLiteral("--piece-length"), QStringLiteral("16384"),
                      QStringLiteral("--out"), torrent},
                     &made),
                 qPrintable(made));
        QCOMPARE(made, torrent + QStringLiteral("\ninfo-hash ") + m_expected.infoHashHex);
        const auto summary = InspectTorrent(Contents(torrent));
        QVERIFY2(summary, qPrintable(FailureText(summary)));
        QCOMPARE(summary.Value().name, QFileInfo(m_installer).fileName());
        QCOMPARE(summary.Value().totalSize, qint64(300 * 1024 + 7));
        QCOMPARE(summary.Value().infoHashHex, m_expected.infoHashHex);  // every piece hashed from the file itself

        QString digest;
        QVERIFY2(Run(environment, {QStringLiteral("digest"), m_installer}, &digest), qPrintable(digest));
        QCOMPARE(digest, QString::fromLatin1(
                             QCryptographicHash::hash(Contents(m_installer), QCryptographicHash::Md5).toHex()));
        QString infoHash;
        QVERIFY2(Run(environment, {QStringLiteral("info-hash"), torrent}, &infoHash), qPrintable(infoHash));
        QCOMPARE(infoHash, m_expected.infoHashHex);
    }

private:
    // Runs the tool; true with its standard output (trimmed) in 'output', or
    // false with what went wrong.
    static bool Run(const QStringList& variables, const QStringList& arguments, QString* output)
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        environment.insert(QStringLiteral("HOME"), QDir::homePath());
        const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
        for (const QString& sanitizer : QStringList{QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"),
                                                    QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("TSAN_OPTIONS")}) {
            if (outer.contains(sanitizer)) environment.insert(sanitizer, outer.value(sanitizer));
        }
        for (const QString& variable : variables) {
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        }
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(QUILLFEN_PUBLISH_TOOL), arguments);
        const bool finished = tool.waitForFinished(120000);
        if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            *output = QStringLiteral("quillfen-publish %1 failed (%2): %3")
                          .arg(arguments.first(), finished ? QString::number(tool.exitCode()) : tool.errorString(),
                               QString::fromUtf8(tool.readAllStandardError()));
            return false;
        }
        *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return true;
    }

    QTemporaryDir m_dir;
    QString m_installer;
    TorrentSummary m_expected;
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishAnyLocale)
#include "tst_publish_any_locale.moc"
