// The text news view keeps an untrusted page in bounds. nginx serves the page
// (tests/ui/news-site) on 127.0.0.1 and "another site" on 127.0.0.2; the test
// clicks the page's links like a user, shows a page whose images and style
// sheet come from both sites and from the computer's own files, and a server
// of its own (127.0.0.3) goes away or fails and comes back.
#include "Desktop.h"
#include "NginxServer.h"
#include "ScriptedDesktop.h"
#include "TextNewsDocument.h"
#include "TextNewsView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

#include <memory>

namespace {
const QHostAddress kNewsAddress(QStringLiteral("127.0.0.1"));
const QHostAddress kOtherAddress(QStringLiteral("127.0.0.2"));
const QHostAddress kFlakyAddress(QStringLiteral("127.0.0.3"));
const QString kWindowTitle = QStringLiteral("星河发行 新闻测试");
const QString kUnavailableLine = QStringLiteral("新闻页面暂时无法显示，稍后将自动重试。");

QTemporaryDir* g_home = nullptr;  // the test's HOME and XDG folders

// Copies a page of the test site with its placeholders filled in.
bool CopyPage(const QString& name, const QString& folder, const QMap<QString, QString>& values)
{
    QFile source(QDir(qEnvironmentVariable("QUILLFEN_SOURCE_DIR")).filePath(QStringLiteral("tests/ui/news-site/") + name));
    if (!source.open(QIODevice::ReadOnly)) return false;
    QByteArray text = source.readAll();
    for (auto it = values.begin(); it != values.end(); ++it) text.replace(it.key().toUtf8(), it.value().toUtf8());
    QDir().mkpath(folder);
    QFile target(QDir(folder).filePath(name));
    return target.open(QIODevice::WriteOnly) && target.write(text) == text.size();
}

bool WriteImage(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image.save(path, "PNG");
}

// Counts the warnings of the news area's log category while it exists.
class CNewsWarnings {
public:
    CNewsWarnings()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&Handle);
    }
    ~CNewsWarnings() { qInstallMessageHandler(s_previous); }
    CNewsWarnings(const CNewsWarnings&) = delete;
    CNewsWarnings& operator=(const CNewsWarnings&) = delete;
    int Count() const { return s_count; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "quillfen.news") == 0) ++s_count;
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_count = 0;
};

bool AnyMenuShown()
{
    if (QApplication::activePopupWidget()) return true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(widget) && widget->isVisible()) return true;
    }
    return false;
}

// Where the link whose text is exactly 'text' starts and ends in the
// document (a link can be held in more than one fragment).
std::pair<int, int> LinkSpan(QTextDocument* document, const QString& text)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QString href;
        QString linkText;
        int start = -1;
        for (auto it = block.begin();; ++it) {
            const QTextFragment fragment = it.atEnd() ? QTextFragment() : it.fragment();
            const QString fragmentHref = fragment.isValid() ? fragment.charFormat().anchorHref() : QString();
            if (fragmentHref != href || !fragment.isValid()) {
                if (!href.isEmpty() && linkText == text) return {start, start + int(linkText.size())};
                href = fragmentHref;
                linkText.clear();
                start = fragment.isValid() ? fragment.position() : -1;
            }
            if (!fragment.isValid()) break;
            if (!href.isEmpty()) linkText += fragment.text();
        }
    }
    return {-1, -1};
}

QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}
}  // namespace

class TestUiNewsText : public QObject {
    Q_OBJECT

    CNginxServer m_server;
    QTemporaryDir m_local;  // files of "the computer" that pages name
    std::unique_ptr<CScriptedDesktop> m_desktop;
    std::unique_ptr<CTextNewsView> m_view;
    QString m_otherSite;

    QUrl NewsUrl(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.Port()).arg(path));
    }
    int Requested(const QString& path) const
    {
        int count = 0;
        for (const QString& line : m_server.Requests()) {
            if (line.endsWith(QLatin1Char(' ') + path)) ++count;
        }
        return count;
    }
    // Shows the view on a page of the test site and waits until it is shown.
    bool Open(const QString& path)
    {
        m_view = std::make_unique<CTextNewsView>(nullptr, kWindowTitle,
                                                 [](const QUrl& url) { CDesktop::Current()->OpenUrl(url); });
        m_view->resize(640, 600);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) return false;
        QSignalSpy shown(m_view.get(), &CTextNewsView::pageShown);
        m_view->Navigate(NewsUrl(path));
        return shown.wait(30000) && m_view->Url() == NewsUrl(path);
    }
    // Clicks the link of that text as a user does: pointer over it, press, release.
    void Click(const QString& text, Qt::MouseButton button = Qt::LeftButton)
    {
        const auto [start, end] = LinkSpan(m_view->document(), text);
        QVERIFY2(start >= 0, qPrintable(text));
        QTextCursor cursor(m_view->document());
        cursor.setPosition((start + end) / 2);
        const QPoint point = m_view->cursorRect(cursor).center();
        QTest::mouseMove(m_view->viewport(), point);
        QTest::mouseClick(m_view->viewport(), button, {}, point);
    }
    // Waits until the view has done with what the last click started.
    bool Settled() const
    {
        return QTest::qWaitFor([this] { return !m_view->Loading(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isValid());
        QVERIFY(m_local.isValid());
        const QString news = QDir(m_server.Root()).filePath(QStringLiteral("news"));
        const QString other = QDir(m_server.Root()).filePath(QStringLiteral("other"));
        QVERIFY2(m_server.Start({{kNewsAddress, news,
                                  QStringLiteral("location /files/ { add_header Content-Disposition attachment; }")},
                                 {kOtherAddress, other, QString()}}),
                 qPrintable(m_server.Error()));
        m_otherSite = QStringLiteral("127.0.0.2:%1").arg(m_server.Port());
        const QString localImage = m_local.filePath(QStringLiteral("local.png"));
        QVERIFY(WriteImage(localImage, QSize(9, 9)));
        const QMap<QString, QString> values = {{QStringLiteral("@OTHER@"), m_otherSite},
                                               {QStringLiteral("@LOCALURL@"), QUrl::fromLocalFile(localImage).toString()},
                                               {QStringLiteral("@LOCALPATH@"), localImage}};
        for (const char* page : {"news.html", "inside.html", "attempts.html", "pictures.html", "pictures.css"}) {
            QVERIFY(CopyPage(QString::fromLatin1(page), news, values));
        }
        QVERIFY(CopyPage(QStringLiteral("elsewhere.html"), other, values));
        QVERIFY(WriteImage(QDir(news).filePath(QStringLiteral("wide.png")), QSize(12, 4)));
        QVERIFY(WriteImage(QDir(news).filePath(QStringLiteral("backdrop.png")), QSize(2, 2)));
        QVERIFY(WriteImage(QDir(other).filePath(QStringLiteral("tall.png")), QSize(3, 10)));
        QDir().mkpath(news + QStringLiteral("/files"));
        for (const QString& file : {QStringLiteral("/files/payload.bin"), QStringLiteral("/bytes.bin")}) {
            QFile payload(news + file);
            QVERIFY(payload.open(QIODevice::WriteOnly) && payload.write(QByteArray(4096, 'x')) == 4096);
        }
    }

    void init() { m_desktop = std::make_unique<CScriptedDesktop>(); }
    void cleanup()
    {
        m_view.reset();
        m_desktop.reset();
    }

    void linkOutOfThePageOpensInTheBrowser_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");  // the address, with @OTHER@ for the other site
        QTest::newRow("another site") << "another site" << "http://@OTHER@/elsewhere.html";
        QTest::newRow("new window, same site") << "same site, new window" << "http://127.0.0.1:@PORT@/popup.html";
        QTest::newRow("new window, another site") << "other site, new window"
                                                  << "http://@OTHER@/popup-elsewhere.html";
    }
    void linkOutOfThePageOpensInTheBrowser()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        const QUrl expected(QString(target)
                                .replace(QStringLiteral("@OTHER@"), m_otherSite)
                                .replace(QStringLiteral("@PORT@"), QString::number(m_server.Port())));
        QVERIFY(Open(QStringLiteral("news.html")));
        Click(link);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->openedUrls, QList<QUrl>({expected}), 20000);
        // The view stays on its page and never fetched the other address itself.
        QVERIFY(!m_view->Loading());
        QCOMPARE(m_view->Url(), NewsUrl(QStringLiteral("news.html")));
        QCOMPARE(Requested(expected.path()), 0);
    }

    void linkWithinTheSiteStaysInTheView()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        Click(QStringLiteral("same site"));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->Url(), NewsUrl(QStringLiteral("inside.html")), 20000);
        QVERIFY(m_view->toPlainText().contains(QStringLiteral("inside")));
        QVERIFY(m_desktop->openedUrls.isEmpty());
    }

    void onlyWebAddressesGoOut()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        for (const char* link : {"mail", "local file", "local file, new window", "unknown scheme", "download"}) {
            Click(QString::fromLatin1(link));
        }
        // Clicks are handled in order: once the last one has gone out, the
        // ones before it have been dealt with.
        Click(QStringLiteral("another site"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->openedUrls.isEmpty(), 20000);
        QCOMPARE(m_desktop->openedUrls, QList<QUrl>({QUrl(QStringLiteral("http://%1/elsewhere.html").arg(m_otherSite))}));
        QVERIFY(!m_view->Loading());
        QCOMPARE(m_view->Url(), NewsUrl(QStringLiteral("news.html")));
        QCOMPARE(Requested(QStringLiteral("/files/payload.bin")), 0);
    }

    void noContextMenu()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        Click(QStringLiteral("same site"), Qt::RightButton);
        QTest::qWait(500);
        QVERIFY(!AnyMenuShown());
        QVERIFY(!m_view->Loading());
        QCOMPARE(m_view->Url(), NewsUrl(QStringLiteral("news.html")));
    }

    // Nothing of the page's scripts runs or shows: the page is shown, and
    // nothing else was asked for.
    void scriptsDoNotRun()
    {
        const int requestsBefore = m_server.Requests().size();
        QVERIFY(Open(QStringLiteral("attempts.html")));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_desktop->openedUrls.isEmpty());
        QVERIFY2(!m_view->toPlainText().contains(QStringLiteral("results")), qPrintable(m_view->toPlainText()));
        QCOMPARE(m_server.Requests().size(), requestsBefore + 1);
        QCOMPARE(Requested(QStringLiteral("/attempts.html")), 1);
    }

    // Images and style sheets come over the web; what a page names of the
    // computer's own files is never read, and nothing is kept on disk.
    void resourcesComeFromTheWebOnly()
    {
        QVERIFY(Open(QStringLiteral("pictures.html")));
        CTextNewsDocument* document = m_view->NewsDocument();
        QVERIFY(document);
        QList<QSize> sizes;
        QStringList addresses;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat()) continue;
                const QString name = format.toImageFormat().name();
                const QVariant image = document->resource(QTextDocument::ImageResource, QUrl(name));
                sizes << qvariant_cast<QPixmap>(image).size();
                addresses << document->ImageAddress(name).toString();
            }
            if (block.text() == QStringLiteral("图片")) {
                // The style sheet came and was applied.
                QCOMPARE(block.begin().fragment().charFormat().foreground().color(), QColor(0x1f, 0x6f, 0xb2));
            }
        }
        // The two that name the computer's file stand as an empty pixel.
        QCOMPARE(sizes, QList<QSize>({QSize(12, 4), QSize(3, 10), QSize(1, 1), QSize(1, 1)}));
        QCOMPARE(addresses.mid(0, 2), QStringList({NewsUrl(QStringLiteral("wide.png")).toString(),
                                                   QStringLiteral("http://%1/tall.png").arg(m_otherSite)}));
        // A file address stands for nothing; a path is one of the site's (where
        // nothing is found), never the computer's.
        const QString localPath = m_local.filePath(QStringLiteral("local.png"));
        QCOMPARE(addresses.mid(2), QStringList({QString(), NewsUrl(localPath.mid(1)).toString()}));
        for (const char* path : {"/pictures.css", "/wide.png", "/tall.png", "/backdrop.png"}) {
            QCOMPARE(Requested(QString::fromLatin1(path)), 1);
        }
        // Painted at twice the density, as on a high-density screen, too.
        QPixmap painted(m_view->viewport()->size() * 2);
        painted.setDevicePixelRatio(2);
        m_view->viewport()->render(&painted);
        QCOMPARE(FilesUnder(g_home->path()), QStringList());
    }

    // A link to a file or to bytes that are no page shows nothing and keeps
    // the page; the news area does not take it for an outage.
    void linkToSomethingElseThanAPageKeepsThePage_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::newRow("attachment") << "a file" << "/files/payload.bin";
        QTest::newRow("bytes") << "some bytes" << "/bytes.bin";
    }
    void linkToSomethingElseThanAPageKeepsThePage()
    {
        QFETCH(QString, link);
        QFETCH(QString, path);
        const CNewsWarnings warnings;
        QVERIFY(Open(QStringLiteral("pictures.html")));
        const int before = Requested(path);
        Click(link);
        QVERIFY(m_view->Loading());
        QVERIFY(Settled());
        QCOMPARE(Requested(path), before + 1);
        QCOMPARE(m_view->Url(), NewsUrl(QStringLiteral("pictures.html")));
        QVERIFY(!m_view->QuietPageShown());
        QCOMPARE(warnings.Count(), 0);
        QVERIFY(m_desktop->openedUrls.isEmpty());
        QCOMPARE(FilesUnder(g_home->path()), QStringList());
    }

    // The news area shows the program's own page while its server is away or
    // failing, and the news once the server answers again.
    void pageThatCannotBeLoadedIsRetried_data()
    {
        QTest::addColumn<bool>("serverStopped");  // or else it answers 503
        QTest::newRow("no server") << true;
        QTest::newRow("server answers 503") << false;
    }
    void pageThatCannotBeLoadedIsRetried()
    {
        QFETCH(bool, serverStopped);
        CNginxServer flaky;
        QVERIFY(flaky.isValid());
        const QString site = QDir(flaky.Root()).filePath(QStringLiteral("site"));
        QVERIFY(CopyPage(QStringLiteral("news.html"), site, {{QStringLiteral("@OTHER@"), m_otherSite}}));
        // The page is there only while the file "up" is.
        QVERIFY2(flaky.Start({{kFlakyAddress, site,
                               QStringLiteral("location = /news.html { if (!-f $document_root/up) { return 503; } }")}}),
                 qPrintable(flaky.Error()));
        QFile up(QDir(site).filePath(QStringLiteral("up")));
        if (serverStopped) {
            QVERIFY(up.open(QIODevice::WriteOnly));
            flaky.Stop();
        }
        const CNewsWarnings warnings;
        m_view = std::make_unique<CTextNewsView>(nullptr, kWindowTitle, [](const QUrl&) {});
        m_view->SetRetryInterval(std::chrono::milliseconds(200));
        m_view->resize(640, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const QUrl home(QStringLiteral("http://127.0.0.3:%1/news.html").arg(flaky.Port()));
        m_view->Navigate(home);

        QTRY_VERIFY_WITH_TIMEOUT(m_view->QuietPageShown(), 30000);
        const QString quiet = m_view->toPlainText();
        QVERIFY2(quiet.contains(kWindowTitle) && quiet.contains(kUnavailableLine), qPrintable(quiet));
        QVERIFY2(!quiet.contains(QStringLiteral("503")), qPrintable(quiet));
        // Its two lines sit in the middle of the area, not at its top.
        QTextCursor first(m_view->document());
        QVERIFY(m_view->cursorRect(first).top() > m_view->viewport()->height() / 3);
        if (!serverStopped) {
            // Tried again and again in vain before the server recovers.
            QTRY_VERIFY_WITH_TIMEOUT(flaky.Requests().size() >= 4, 30000);
        }

        if (serverStopped) {
            QVERIFY2(flaky.Restart(), qPrintable(flaky.Error()));
        } else {
            QVERIFY(up.open(QIODevice::WriteOnly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_view->toPlainText().contains(QStringLiteral("same site, new window")), 30000);
        QCOMPARE(m_view->Url(), home);
        QVERIFY(!m_view->QuietPageShown());
        QVERIFY(!m_view->toPlainText().contains(kUnavailableLine));
        // One outage, one warning, however many tries it took.
        QCOMPARE(warnings.Count(), 1);
        QVERIFY(m_desktop->openedUrls.isEmpty());
    }
};

int main(int argc, char** argv)
{
    // Whatever Qt or the view might keep would land here.
    QTemporaryDir home;
    g_home = &home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestUiNewsText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_news_text.moc"
