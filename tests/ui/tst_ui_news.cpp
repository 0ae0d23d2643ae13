// The news panel keeps an untrusted page in bounds. nginx serves the page
// (tests/ui/news-site) on 127.0.0.1 and "another site" on 127.0.0.2; the page
// tries to read local files, open windows, download, get permissions and show
// dialogs, and the test clicks its links like a user. A server of its own
// (127.0.0.3) goes away or fails and comes back.
#include "Desktop.h"
#include "NewsView.h"
#include "NginxServer.h"
#include "QtTranslations.h"
#include "ScriptedDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {
const QHostAddress kNewsAddress(QStringLiteral("127.0.0.1"));
const QHostAddress kOtherAddress(QStringLiteral("127.0.0.2"));
const QHostAddress kFlakyAddress(QStringLiteral("127.0.0.3"));
const QString kWindowTitle = QStringLiteral("星河发行 新闻测试");
const QString kUnavailableLine = QStringLiteral("新闻页面暂时无法显示，稍后将自动重试。");

QVariant RunJs(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000)) return QVariant();
    return result;
}

// Copies a page of the test site, with the other site's address filled in.
bool CopyPage(const QString& name, const QString& folder, const QString& otherSite)
{
    QFile source(QDir(qEnvironmentVariable("QUILLFEN_SOURCE_DIR")).filePath(QStringLiteral("tests/ui/news-site/") + name));
    if (!source.open(QIODevice::ReadOnly)) return false;
    QByteArray text = source.readAll();
    text.replace("@OTHER@", otherSite.toUtf8());
    QDir().mkpath(folder);
    QFile target(QDir(folder).filePath(name));
    return target.open(QIODevice::WriteOnly) && target.write(text) == text.size();
}

QString PlainText(QWebEnginePage* page)
{
    return RunJs(page, QStringLiteral("document.documentElement.innerText")).toString();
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

// Any context menu or other pop-up of the application that is showing.
bool AnyMenuShown()
{
    if (QApplication::activePopupWidget()) return true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(widget) && widget->isVisible()) return true;
    }
    return false;
}
}  // namespace

class TestUiNews : public QObject {
    Q_OBJECT

    CNginxServer m_server;
    std::unique_ptr<CScriptedDesktop> m_desktop;
    std::unique_ptr<CNewsView> m_browser;
    QString m_otherSite;
    QString m_hovered;  // the link the engine says is under the pointer

    QUrl NewsUrl(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.Port()).arg(path));
    }
    bool Requested(const QString& path) const
    {
        for (const QString& line : m_server.Requests()) {
            if (line.endsWith(QLatin1Char(' ') + path)) return true;
        }
        return false;
    }
    // Shows the panel on a page of the test site and waits until it is loaded.
    bool Open(const QString& path)
    {
        // As the main window hands them on: to the desktop, for the user's browser.
        m_browser = std::make_unique<CNewsView>(nullptr, kWindowTitle,
                                                [](const QUrl& url) { CDesktop::Current()->OpenUrl(url); });
        m_browser->resize(640, 600);
        m_hovered.clear();
        connect(m_browser->Page(), &QWebEnginePage::linkHovered, this, [this](const QString& link) { m_hovered = link; });
        m_browser->show();
        if (!QTest::qWaitForWindowExposed(m_browser.get())) return false;
        QSignalSpy loaded(m_browser->Page(), &QWebEnginePage::loadFinished);
        m_browser->Navigate(NewsUrl(path));
        return loaded.wait(30000) && loaded.first().first().toBool();
    }
    QPoint CentreOf(const QString& id)
    {
        const QVariantList box =
            RunJs(m_browser->Page(), QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                    ".getBoundingClientRect(); return [r.x + r.width / 2,"
                                                    " r.y + r.height / 2]; })()")
                                         .arg(id))
                .toList();
        return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
    }
    QWidget* RenderArea() const { return m_browser->View()->focusProxy(); }
    // Points at the element, as a user does before clicking (a link is then
    // named by the engine), and clicks it.
    void Click(const QString& id, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint point = CentreOf(id);
        QVERIFY2(!point.isNull(), qPrintable(id));
        QVERIFY(RenderArea());
        const QString link =
            RunJs(m_browser->Page(), QStringLiteral("document.getElementById('%1').href || ''").arg(id)).toString();
        QTest::mouseMove(RenderArea(), point);
        if (!link.isEmpty()) QTRY_COMPARE_WITH_TIMEOUT(m_hovered, link, 20000);
        QTest::mouseClick(RenderArea(), button, {}, point);
    }
    QUrl PageUrl() const { return m_browser->Page()->url(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isValid());
        const QString news = QDir(m_server.Root()).filePath(QStringLiteral("news"));
        const QString other = QDir(m_server.Root()).filePath(QStringLiteral("other"));
        // The port is known only once the server runs; the pages name it, and
        // nginx reads them at every request.
        QVERIFY2(m_server.Start({{kNewsAddress, news,
                                  QStringLiteral("location /files/ { add_header Content-Disposition attachment; }")},
                                 {kOtherAddress, other, QString()}}),
                 qPrintable(m_server.Error()));
        m_otherSite = QStringLiteral("127.0.0.2:%1").arg(m_server.Port());
        for (const char* page : {"news.html", "inside.html", "attempts.html"}) {
            QVERIFY(CopyPage(QString::fromLatin1(page), news, m_otherSite));
        }
        QVERIFY(CopyPage(QStringLiteral("elsewhere.html"), other, m_otherSite));
        QDir().mkpath(news + QStringLiteral("/files"));
        QFile payload(news + QStringLiteral("/files/payload.bin"));
        QVERIFY(payload.open(QIODevice::WriteOnly) && payload.write(QByteArray(4096, 'x')) == 4096);
    }

    void init() { m_desktop = std::make_unique<CScriptedDesktop>(); }
    void cleanup()
    {
        m_browser.reset();
        m_desktop.reset();
    }

    void linkOutOfThePageOpensInTheBrowser_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");  // the address, with @OTHER@ for the other site
        QTest::newRow("another site") << "other" << "http://@OTHER@/elsewhere.html";
        QTest::newRow("new window, same site") << "blank" << "http://127.0.0.1:@PORT@/popup.html";
        QTest::newRow("new window, another site") << "blank-other" << "http://@OTHER@/popup-elsewhere.html";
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
        // The panel stays on its page and never fetched the other address itself.
        QCOMPARE(PageUrl(), NewsUrl(QStringLiteral("news.html")));
        QVERIFY(!Requested(expected.path()));
    }

    void linkWithinTheSiteStaysInThePanel()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        Click(QStringLiteral("inside"));
        QTRY_COMPARE_WITH_TIMEOUT(PageUrl(), NewsUrl(QStringLiteral("inside.html")), 20000);
        QVERIFY(m_desktop->openedUrls.isEmpty());
    }

    void onlyWebAddressesGoOut()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        for (const char* link : {"mail", "file", "file-blank", "scheme"}) Click(QString::fromLatin1(link));
        // Clicks are handled in order: once the last one has gone out, the
        // ones before it have been dealt with.
        Click(QStringLiteral("other"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->openedUrls.isEmpty(), 20000);
        QCOMPARE(m_desktop->openedUrls, QList<QUrl>({QUrl(QStringLiteral("http://%1/elsewhere.html").arg(m_otherSite))}));
        QCOMPARE(PageUrl(), NewsUrl(QStringLiteral("news.html")));
    }

    void downloadIsCancelled()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        QTemporaryDir downloads;
        m_browser->Page()->profile()->setDownloadPath(downloads.path());
        QList<QWebEngineDownloadRequest*> requests;
        connect(m_browser->Page()->profile(), &QWebEngineProfile::downloadRequested, this,
                [&requests](QWebEngineDownloadRequest* request) { requests.append(request); });
        Click(QStringLiteral("download"));
        QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(requests.first()->state(), QWebEngineDownloadRequest::DownloadCancelled, 20000);
        QCOMPARE(QDir(downloads.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(PageUrl(), NewsUrl(QStringLiteral("news.html")));
    }

    void filePickerGivesNothing()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        Click(QStringLiteral("picker"));
        // A marker click after it: by then the picker was asked and answered.
        Click(QStringLiteral("other"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->openedUrls.isEmpty(), 20000);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(RunJs(m_browser->Page(), QStringLiteral("window.picked")).toString(), QStringLiteral("no change"));
    }

    void noContextMenu()
    {
        QVERIFY(Open(QStringLiteral("news.html")));
        Click(QStringLiteral("inside"), Qt::RightButton);
        // The page saw the right click; neither the engine nor the window shows a menu for it.
        QTRY_COMPARE_WITH_TIMEOUT(RunJs(m_browser->Page(), QStringLiteral("window.contextMenus")).toInt(), 1, 20000);
        QTest::qWait(500);
        QVERIFY(!AnyMenuShown());
        QCOMPARE(PageUrl(), NewsUrl(QStringLiteral("news.html")));
    }

    void whatThePageTriesOnItsOwnIsRefused_data()
    {
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<QString>("outcome");  // a regular expression
        QTest::newRow("camera") << "camera" << "^refused: NotAllowedError$";
        QTest::newRow("microphone") << "microphone" << "^refused: NotAllowedError$";
        QTest::newRow("location") << "location" << "^refused: code 1$";  // PERMISSION_DENIED
        QTest::newRow("notifications") << "notifications" << "^refused: denied$";
        QTest::newRow("clipboard read") << "clipboard" << "^refused: NotAllowedError$";
        QTest::newRow("paste") << "paste" << "^refused: not done$";
        QTest::newRow("local file") << "local file" << "^refused: TypeError$";
        QTest::newRow("pop-up window") << "popup" << "^refused: no window$";
        QTest::newRow("alert") << "alert" << "^allowed: went on$";
        QTest::newRow("confirm") << "confirm" << "^allowed: false$";
        QTest::newRow("prompt") << "prompt" << "^allowed: null$";
        QTest::newRow("language") << "language" << "^zh-CN$";
    }
    void whatThePageTriesOnItsOwnIsRefused()
    {
        QFETCH(QString, attempt);
        QFETCH(QString, outcome);
        QVERIFY(Open(QStringLiteral("attempts.html")));
        const QString script = QStringLiteral("window.results['%1']").arg(attempt);
        QTRY_VERIFY_WITH_TIMEOUT(RunJs(m_browser->Page(), script).isValid(), 20000);
        const QString result = RunJs(m_browser->Page(), script).toString();
        QVERIFY2(QRegularExpression(outcome).match(result).hasMatch(), qPrintable(result));
        // No box, window or browser came up, and the page is still there.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_desktop->openedUrls.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(RunJs(m_browser->Page(), QStringLiteral("window.results.left")).isValid(), 20000);
        QCOMPARE(PageUrl(), NewsUrl(QStringLiteral("attempts.html")));
        QVERIFY(!Requested(QStringLiteral("/scripted-popup.html")));
        QVERIFY(!Requested(QStringLiteral("/scripted-away.html")));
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
        QVERIFY(CopyPage(QStringLiteral("news.html"), site, m_otherSite));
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
        m_browser = std::make_unique<CNewsView>(nullptr, kWindowTitle, [](const QUrl&) {});
        m_browser->SetRetryInterval(std::chrono::milliseconds(200));
        m_browser->resize(640, 600);
        m_browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_browser.get()));
        m_browser->Navigate(QUrl(QStringLiteral("http://127.0.0.3:%1/news.html").arg(flaky.Port())));

        QWebEnginePage* shown = m_browser->View()->page();
        QTRY_VERIFY_WITH_TIMEOUT(PlainText(shown).contains(kUnavailableLine), 30000);
        const QString quiet = PlainText(shown);
        QVERIFY2(quiet.contains(kWindowTitle), qPrintable(quiet));
        // Nothing of the engine's own error page.
        QVERIFY2(!quiet.contains(QStringLiteral("无法访问")) && !quiet.contains(QStringLiteral("ERR_")) &&
                     !quiet.contains(QStringLiteral("503")),
                 qPrintable(quiet));
        if (!serverStopped) {
            // Tried again and again in vain before the server recovers.
            QTRY_VERIFY_WITH_TIMEOUT(flaky.Requests().size() >= 4, 30000);
        }

        if (serverStopped) {
            QVERIFY2(flaky.Restart(), qPrintable(flaky.Error()));
        } else {
            QVERIFY(up.open(QIODevice::WriteOnly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(PlainText(shown).contains(QStringLiteral("same site, new window")), 30000);
        QCOMPARE(m_browser->Page()->url(), QUrl(QStringLiteral("http://127.0.0.3:%1/news.html").arg(flaky.Port())));
        QVERIFY(!PlainText(shown).contains(kUnavailableLine));
        // One outage, one warning, however many tries it took.
        QCOMPARE(warnings.Count(), 1);
        QVERIFY(m_desktop->openedUrls.isEmpty());
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Cameras and microphones that the engine makes up, so that the page's
    // requests reach the permission question instead of failing for want of a device.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
    // As the program does: Chinese before the web engine starts.
    CQtTranslations::InstallChinese(&app);
    TestUiNews test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_news.moc"
