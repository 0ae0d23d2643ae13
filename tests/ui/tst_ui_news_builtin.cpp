// The news views built into the program (the text view and the litehtml
// view, for builds without a web engine) keep an untrusted page in bounds.
// nginx serves the page (tests/ui/news-site) on 127.0.0.1 and "another site"
// on 127.0.0.2; the test clicks the page's links like a user, shows a page
// whose images and style sheet come from both sites and from the computer's
// own files, and a server of its own (127.0.0.3) goes away or fails and comes
// back. Every case runs for each view.
#include "Desktop.h"
#include "HtmlNewsView.h"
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
const QStringList kViews = {QStringLiteral("textbrowser"), QStringLiteral("litehtml")};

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

// Writes an image in the format its name ends with.
bool WriteImage(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image.save(path);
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

QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

// One of the views, as the test drives it.
class CViewUnderTest {
public:
    virtual ~CViewUnderTest() = default;
    virtual QWidget* Widget() = 0;
    virtual QWidget* Viewport() = 0;
    virtual void Navigate(const QUrl& url) = 0;
    virtual void SetRetryInterval(std::chrono::milliseconds interval) = 0;
    virtual QUrl Url() = 0;
    virtual bool Loading() = 0;
    virtual bool QuietPageShown() = 0;
    virtual QString PlainText() = 0;
    // Inside the link of that text, in the viewport; null when there is none.
    virtual QPoint LinkPoint(const QString& text) = 0;
    // Each image of the page: the web address it stands for (empty for
    // anything else) and the size of what is drawn for it (empty for nothing).
    virtual QList<std::pair<QUrl, QSize>> Images() = 0;
};

class CTextViewUnderTest : public CViewUnderTest {
public:
    CTextViewUnderTest(CTextNewsView::OutsideOpener opener) : m_view(nullptr, kWindowTitle, std::move(opener)) {}
    QWidget* Widget() override { return &m_view; }
    QWidget* Viewport() override { return m_view.viewport(); }
    void Navigate(const QUrl& url) override { m_view.Navigate(url); }
    void SetRetryInterval(std::chrono::milliseconds interval) override { m_view.SetRetryInterval(interval); }
    QUrl Url() override { return m_view.Url(); }
    bool Loading() override { return m_view.Loading(); }
    bool QuietPageShown() override { return m_view.QuietPageShown(); }
    QString PlainText() override { return m_view.toPlainText(); }
    QPoint LinkPoint(const QString& text) override
    {
        // A link can be held in more than one fragment.
        QTextDocument* document = m_view.document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QString href;
            QString linkText;
            int start = -1;
            for (auto it = block.begin();; ++it) {
                const QTextFragment fragment = it.atEnd() ? QTextFragment() : it.fragment();
                const QString fragmentHref = fragment.isValid() ? fragment.charFormat().anchorHref() : QString();
                if (fragmentHref != href || !fragment.isValid()) {
                    if (!href.isEmpty() && linkText == text) {
                        QTextCursor cursor(document);
                        cursor.setPosition(start + int(linkText.size()) / 2);
                        return m_view.cursorRect(cursor).center();
                    }
                    href = fragmentHref;
                    linkText.clear();
                    start = fragment.isValid() ? fragment.position() : -1;
                }
                if (!fragment.isValid()) break;
                if (!href.isEmpty()) linkText += fragment.text();
            }
        }
        return {};
    }
    QList<std::pair<QUrl, QSize>> Images() override
    {
        QList<std::pair<QUrl, QSize>> images;
        CTextNewsDocument* document = m_view.NewsDocument();
        if (!document) return images;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat()) continue;
                // What the layout draws: the document's answer (the view's
                // stand-in for nothing is a single pixel).
                const QString name = format.toImageFormat().name();
                const QSize size =
                    qvariant_cast<QPixmap>(document->resource(QTextDocument::ImageResource, QUrl(name))).size();
                images.append({document->ImageAddress(name), size == QSize(1, 1) ? QSize() : size});
            }
        }
        return images;
    }

private:
    CTextNewsView m_view;
};

class CHtmlViewUnderTest : public CViewUnderTest {
public:
    CHtmlViewUnderTest(CHtmlNewsView::OutsideOpener opener) : m_view(nullptr, kWindowTitle, std::move(opener)) {}
    QWidget* Widget() override { return &m_view; }
    QWidget* Viewport() override { return m_view.viewport(); }
    void Navigate(const QUrl& url) override { m_view.Navigate(url); }
    void SetRetryInterval(std::chrono::milliseconds interval) override { m_view.SetRetryInterval(interval); }
    QUrl Url() override { return m_view.Url(); }
    bool Loading() override { return m_view.Loading(); }
    bool QuietPageShown() override { return m_view.QuietPageShown(); }
    QString PlainText() override { return m_view.PlainText(); }
    QPoint LinkPoint(const QString& text) override
    {
        const QRect box = m_view.LinkBox(text);
        return box.isEmpty() ? QPoint() : box.center();
    }
    QList<std::pair<QUrl, QSize>> Images() override
    {
        QList<std::pair<QUrl, QSize>> images = m_view.Images();
        for (auto& [address, size] : images) {
            if (size.isEmpty()) size = QSize();
        }
        return images;
    }

private:
    CHtmlNewsView m_view;
};

std::unique_ptr<CViewUnderTest> MakeView(const QString& kind, CTextNewsView::OutsideOpener opener)
{
    if (kind == QLatin1String("litehtml")) return std::make_unique<CHtmlViewUnderTest>(std::move(opener));
    return std::make_unique<CTextViewUnderTest>(std::move(opener));
}

// The view drawn as on a screen of 'ratio' times the density.
QImage Painted(QWidget* viewport, qreal ratio)
{
    QPixmap painted(viewport->size() * ratio);
    painted.setDevicePixelRatio(ratio);
    painted.fill(Qt::white);
    viewport->render(&painted);
    return painted.toImage();
}

// Whether the rows from 'top' to 'bottom' (device-independent) hold nothing but white.
bool BlankRows(const QImage& image, int top, int bottom)
{
    const qreal ratio = image.devicePixelRatio();
    for (int y = int(top * ratio); y < int(bottom * ratio) && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white)) return false;
        }
    }
    return true;
}
}  // namespace

class TestUiNewsBuiltIn : public QObject {
    Q_OBJECT

    CNginxServer m_server;
    QTemporaryDir m_local;  // files of "the computer" that pages name
    std::unique_ptr<CScriptedDesktop> m_desktop;
    std::unique_ptr<CViewUnderTest> m_view;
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
    // Shows a view of the kind on 'home' (as the main window hands links on:
    // to the desktop, for the user's browser).
    bool Show(const QString& kind, const QUrl& home, std::chrono::milliseconds retry = std::chrono::seconds(30))
    {
        m_view = MakeView(kind, [](const QUrl& url) { CDesktop::Current()->OpenUrl(url); });
        m_view->SetRetryInterval(retry);
        m_view->Widget()->resize(640, 600);
        m_view->Widget()->show();
        if (!QTest::qWaitForWindowExposed(m_view->Widget())) return false;
        m_view->Navigate(home);
        return true;
    }
    // Shows the view on a page of the test site and waits until it is shown.
    bool Open(const QString& kind, const QString& path)
    {
        if (!Show(kind, NewsUrl(path))) return false;
        return QTest::qWaitFor([&] { return m_view->Url() == NewsUrl(path) && !m_view->Loading(); }, 30000);
    }
    // Clicks the link of that text as a user does: pointer over it, press, release.
    void Click(const QString& text, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint point = m_view->LinkPoint(text);
        QVERIFY2(!point.isNull(), qPrintable(text));
        QTest::mouseMove(m_view->Viewport(), point);
        QTest::mousePress(m_view->Viewport(), button, {}, point);
        QTest::mouseRelease(m_view->Viewport(), button, {}, point);
    }
    // Waits until the view has done with what the last click started.
    bool Settled() const
    {
        return QTest::qWaitFor([this] { return !m_view->Loading(); }, 30000);
    }
    // A row of that name and those values (after the view's) for each view.
    template <typename... Values>
    static void AddRows(const char* name, const Values&... values)
    {
        for (const QString& view : kViews) {
            QTestData& row = QTest::newRow(qPrintable(view + QStringLiteral(": ") + QString::fromUtf8(name))) << view;
            ((row << values), ...);
        }
    }
    static void ViewsOnly()
    {
        QTest::addColumn<QString>("view");
        for (const QString& view : kViews) QTest::newRow(qPrintable(view)) << view;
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
        QVERIFY(WriteImage(QDir(other).filePath(QStringLiteral("tall.jpg")), QSize(3, 10)));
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
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");  // the address, with @OTHER@ for the other site
        AddRows("another site", QStringLiteral("another site"), QStringLiteral("http://@OTHER@/elsewhere.html"));
        AddRows("new window, same site", QStringLiteral("same site, new window"),
                QStringLiteral("http://127.0.0.1:@PORT@/popup.html"));
        AddRows("new window, another site", QStringLiteral("other site, new window"),
                QStringLiteral("http://@OTHER@/popup-elsewhere.html"));
    }
    void linkOutOfThePageOpensInTheBrowser()
    {
        QFETCH(QString, view);
        QFETCH(QString, link);
        QFETCH(QString, target);
        const QUrl expected(QString(target)
                                .replace(QStringLiteral("@OTHER@"), m_otherSite)
                                .replace(QStringLiteral("@PORT@"), QString::number(m_server.Port())));
        QVERIFY(Open(view, QStringLiteral("news.html")));
        Click(link);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->openedUrls, QList<QUrl>({expected}), 20000);
        // The view stays on its page and never fetched the other address itself.
        QVERIFY(!m_view->Loading());
        QCOMPARE(m_view->Url(), NewsUrl(QStringLiteral("news.html")));
        QCOMPARE(Requested(expected.path()), 0);
    }

    void linkWithinTheSiteStaysInTheView_data() { ViewsOnly(); }
    void linkWithinTheSiteStaysInTheView()
    {
        QFETCH(QString, view);
        QVERIFY(Open(view, QStringLiteral("news.html")));
        Click(QStringLiteral("same site"));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->Url(), NewsUrl(QStringLiteral("inside.html")), 20000);
        QVERIFY(m_view->PlainText().contains(QStringLiteral("inside")));
        QVERIFY(m_desktop->openedUrls.isEmpty());
    }

    void onlyWebAddressesGoOut_data() { ViewsOnly(); }
    void onlyWebAddressesGoOut()
    {
        QFETCH(QString, view);
        QVERIFY(Open(view, QStringLiteral("news.html")));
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

    void noContextMenu_data() { ViewsOnly(); }
    void noContextMenu()
    {
        QFETCH(QString, view);
        QVERIFY(Open(view, QStringLiteral("news.html")));
        Click(QStringLiteral("same site"), Qt::RightButton);
        QTest::qWait(500);
        QVERIFY(!AnyMenuShown());
        QVERIFY(!m_view->Loading());
        QCOMPARE(m_view->Url(), NewsUrl(QStringLiteral("news.html")));
    }

    // Nothing of the page's scripts runs or shows: the page is shown, and
    // nothing else was asked for.
    void scriptsDoNotRun_data() { ViewsOnly(); }
    void scriptsDoNotRun()
    {
        QFETCH(QString, view);
        const int requestsBefore = m_server.Requests().size();
        const int pageBefore = Requested(QStringLiteral("/attempts.html"));
        QVERIFY(Open(view, QStringLiteral("attempts.html")));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_desktop->openedUrls.isEmpty());
        QVERIFY2(!m_view->PlainText().contains(QStringLiteral("results")), qPrintable(m_view->PlainText()));
        QCOMPARE(m_server.Requests().size(), requestsBefore + 1);
        QCOMPARE(Requested(QStringLiteral("/attempts.html")), pageBefore + 1);
    }

    // Images and style sheets come over the web; what a page names of the
    // computer's own files is never read, and nothing is kept on disk.
    void resourcesComeFromTheWebOnly_data() { ViewsOnly(); }
    void resourcesComeFromTheWebOnly()
    {
        QFETCH(QString, view);
        QMap<QString, int> before;
        for (const char* path : {"/pictures.css", "/wide.png", "/tall.jpg", "/backdrop.png"}) {
            before[QString::fromLatin1(path)] = Requested(QString::fromLatin1(path));
        }
        QVERIFY(Open(view, QStringLiteral("pictures.html")));
        const QList<std::pair<QUrl, QSize>> images = m_view->Images();
        // A file address stands for nothing; a path is one of the site's (where
        // nothing is found), never the computer's.
        const QString localPath = m_local.filePath(QStringLiteral("local.png"));
        const QList<std::pair<QUrl, QSize>> expected = {
            {NewsUrl(QStringLiteral("wide.png")), QSize(12, 4)},
            {QUrl(QStringLiteral("http://%1/tall.jpg").arg(m_otherSite)), QSize(3, 10)},
            {QUrl(), QSize()},
            {NewsUrl(localPath.mid(1)), QSize()}};
        QCOMPARE(images, expected);
        // The style sheet came, and what it names (the backdrop) with it.
        for (auto it = before.begin(); it != before.end(); ++it) QCOMPARE(Requested(it.key()), it.value() + 1);
        // Drawn at twice the density too, as on a high-density screen.
        QVERIFY(!Painted(m_view->Viewport(), 2).isNull());
        QCOMPARE(FilesUnder(g_home->path()), QStringList());
    }

    // A link to a file or to bytes that are no page shows nothing and keeps
    // the page; the news area does not take it for an outage.
    void linkToSomethingElseThanAPageKeepsThePage_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        AddRows("attachment", QStringLiteral("a file"), QStringLiteral("/files/payload.bin"));
        AddRows("bytes", QStringLiteral("some bytes"), QStringLiteral("/bytes.bin"));
    }
    void linkToSomethingElseThanAPageKeepsThePage()
    {
        QFETCH(QString, view);
        QFETCH(QString, link);
        QFETCH(QString, path);
        const CNewsWarnings warnings;
        QVERIFY(Open(view, QStringLiteral("pictures.html")));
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
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("serverStopped");  // or else it answers 503
        AddRows("no server", true);
        AddRows("server answers 503", false);
    }
    void pageThatCannotBeLoadedIsRetried()
    {
        QFETCH(QString, view);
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
        const QUrl home(QStringLiteral("http://127.0.0.3:%1/news.html").arg(flaky.Port()));
        QVERIFY(Show(view, home, std::chrono::milliseconds(200)));

        QTRY_VERIFY_WITH_TIMEOUT(m_view->QuietPageShown(), 30000);
        const QString quiet = m_view->PlainText();
        QVERIFY2(quiet.contains(kWindowTitle) && quiet.contains(kUnavailableLine), qPrintable(quiet));
        QVERIFY2(!quiet.contains(QStringLiteral("503")), qPrintable(quiet));
        // Its two lines sit in the middle of the area, not at its top.
        const QImage painted = Painted(m_view->Viewport(), 1);
        const int height = m_view->Viewport()->height();
        QVERIFY(BlankRows(painted, 0, height / 3));
        QVERIFY(!BlankRows(painted, height / 3, height * 2 / 3));
        if (!serverStopped) {
            // Tried again and again in vain before the server recovers.
            QTRY_VERIFY_WITH_TIMEOUT(flaky.Requests().size() >= 4, 30000);
        }

        if (serverStopped) {
            QVERIFY2(flaky.Restart(), qPrintable(flaky.Error()));
        } else {
            QVERIFY(up.open(QIODevice::WriteOnly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_view->PlainText().contains(QStringLiteral("same site, new window")), 30000);
        QCOMPARE(m_view->Url(), home);
        QVERIFY(!m_view->QuietPageShown());
        QVERIFY(!m_view->PlainText().contains(kUnavailableLine));
        // One outage, one warning, however many tries it took.
        QCOMPARE(warnings.Count(), 1);
        QVERIFY(m_desktop->openedUrls.isEmpty());
    }
};

int main(int argc, char** argv)
{
    // Whatever Qt or a view might keep would land here.
    QTemporaryDir home;
    g_home = &home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestUiNewsBuiltIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_news_builtin.moc"
