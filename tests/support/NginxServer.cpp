/*
 * Runs one nginx process for a test inside a temporary folder that also holds its configuration,
 * logs and scratch files. Start picks a free port and hands it to Launch, which writes the
 * configuration, starts the process and waits until the first site accepts a connection. The port
 * is remembered only after such a success, and Restart depends on it to bring the same sites back
 * under the same addresses. Requests reads the access log that nginx writes as it serves.
 */
#include "NginxServer.h"

#include "LoopbackPorts.h"
#include "ProcessStop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

CNginxServer::CNginxServer() = default;

CNginxServer::~CNginxServer() { Stop(); }

bool CNginxServer::Start(const QList<Site>& sites)
{
    // With a folder list given, findExecutable searches that list alone and not PATH; an ordinary
    // user's PATH often lacks /usr/sbin.
    m_nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (m_nginx.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed (scripts/install-deps.sh installs nginx-light)");
        return false;
    }
    if (sites.isEmpty()) {
        m_error = QStringLiteral("no site to serve");
        return false;
    }
    m_sites = sites;
    // A failed launch is tried again on a newly picked port, up to five times; the message of the
    // last failed launch stays in m_error.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FreeTcpPort(sites.first().address);
        if (port != 0 && Launch(sites, port)) return true;
    }
    return false;
}

bool CNginxServer::Restart()
{
    // Stop leaves m_port as it was, so zero here means that no launch has succeeded yet.
    if (m_port == 0) {
        m_error = QStringLiteral("the server never ran");
        return false;
    }
    Stop();
    return Launch(m_sites, m_port);
}

bool CNginxServer::Launch(const QList<Site>& sites, int port)
{
    const QDir dir(m_dir.path());
    // One process that stays in the foreground as the test's own user (no
    // master process that would switch users), every file in the private folder.
    QString config = QStringLiteral(
                         "daemon off;\nmaster_process off;\npid %1;\nerror_log %2 info;\n"
                         "events { worker_connections 64; }\n"
                         "http {\n"
                         "  types { text/html html; application/octet-stream bin; }\n"
                         "  default_type application/octet-stream;\n"
                         "  log_format requests '$server_addr $request_method $uri';\n"
                         "  access_log %3 requests;\n"
                         "  client_body_temp_path %4/body;\n  proxy_temp_path %4/proxy;\n"
                         "  fastcgi_temp_path %4/fastcgi;\n  uwsgi_temp_path %4/uwsgi;\n  scgi_temp_path %4/scgi;\n")
                         .arg(dir.filePath(QStringLiteral("nginx.pid")), dir.filePath(QStringLiteral("error.log")),
                              dir.filePath(QStringLiteral("access.log")), dir.filePath(QStringLiteral("temp")));
    for (const Site& site : sites) {
        config += QStringLiteral("  server {\n    listen %1:%2;\n    root %3;\n%4\n  }\n")
                      .arg(site.address.toString())
                      .arg(port)
                      .arg(site.folder, site.extra);
    }
    config += QStringLiteral("}\n");
    // nginx creates the last level of its temp paths itself, such as temp/body, but not the parent
    // folder.
    dir.mkpath(QStringLiteral("temp"));
    QFile file(dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    // Closing flushes the buffered text, so nginx finds the whole configuration when it starts.
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(m_nginx, {QStringLiteral("-p"), dir.path(), QStringLiteral("-e"),
                              dir.filePath(QStringLiteral("error.log")), QStringLiteral("-c"), file.fileName()});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start nginx: %1").arg(m_process.errorString());
        return false;
    }
    if (WaitUntilListening(m_process, sites.first().address, port, 30000)) {
        m_port = port;
        return true;
    }
    QFile errors(dir.filePath(QStringLiteral("error.log")));
    errors.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("nginx did not accept connections on port %1 within 30 s (or ended): %2 %3")
                  .arg(port)
                  .arg(QString::fromLocal8Bit(m_process.readAll()), QString::fromLocal8Bit(errors.readAll()));
    // m_process must have ended before the next attempt, because QProcess refuses to start while
    // it is still running.
    Stop();
    return false;
}

void CNginxServer::Stop() { StopProcess(m_process); }

// nginx logs a request when it has finished, so one still being served is missing here. The log
// lives in the object's folder and is appended to, so entries from before a Restart remain. A
// missing log gives an empty list, the same as no requests.
QStringList CNginxServer::Requests() const
{
    QFile log(QDir(m_dir.path()).filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
