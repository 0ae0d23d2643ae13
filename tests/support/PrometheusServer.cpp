#include "PrometheusServer.h"

#include "HttpFetch.h"
#include "LoopbackPorts.h"
#include "ProcessStop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.0.1"));
}

CPrometheusServer::CPrometheusServer() { m_process.setProcessChannelMode(QProcess::MergedChannels); }

CPrometheusServer::~CPrometheusServer() { Stop(); }

bool CPrometheusServer::Start(const QStringList& targets)
{
    m_prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    if (m_prometheus.isEmpty()) {
        m_error = QStringLiteral("prometheus is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    // Up to five ports are tried; a port of 0 means none was found and uses up an attempt without
    // launching.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FreeTcpPort(kAddress);
        if (port != 0 && Launch(targets, port)) return true;
    }
    return false;
}

bool CPrometheusServer::Launch(const QStringList& targets, int port)
{
    const QDir dir(m_dir.path());
    QStringList quoted;
    for (const QString& target : targets) quoted << QStringLiteral("'%1'").arg(target);
    // Prometheus does not accept a scrape timeout longer than the scrape interval, so the two have
    // to be changed together.
    const QString config = QStringLiteral(
                               "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                               "scrape_configs:\n  - job_name: quillfen-seed\n    static_configs:\n"
                               "      - targets: [%1]\n")
                               .arg(quoted.join(QStringLiteral(", ")));
    QFile file(dir.filePath(QStringLiteral("prometheus.yml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    // The file is closed, and so flushed, before the server reads it.
    file.close();
    m_process.start(m_prometheus, {QStringLiteral("--config.file=%1").arg(file.fileName()),
                                   QStringLiteral("--storage.tsdb.path=%1").arg(dir.filePath(QStringLiteral("data"))),
                                   QStringLiteral("--web.listen-address=%1:%2").arg(kAddress.toString()).arg(port),
                                   QStringLiteral("--log.level=warn")});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start prometheus: %1").arg(m_process.errorString());
        return false;
    }
    if (WaitUntilListening(m_process, kAddress, port, 60000)) {
        m_port = port;
        return true;
    }
    m_error = QStringLiteral("prometheus did not accept connections on port %1 within 60 s (or ended): %2")
                  .arg(port)
                  .arg(QString::fromLocal8Bit(m_process.readAll()));
    // The output was read into the message above first. The process must be gone before another
    // attempt can call start() on the same QProcess.
    Stop();
    return false;
}

// Allows 10 s for an orderly end before the kill, twice the default. m_port keeps its value.
void CPrometheusServer::Stop() { StopProcess(m_process, 10000); }

QMap<QString, double> CPrometheusServer::Query(const QString& promql)
{
    QUrl url(QStringLiteral("http://%1:%2/api/v1/query").arg(kAddress.toString()).arg(m_port));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("query"), promql);
    url.setQuery(query);
    const HttpReply reply = HttpFetch(url);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    // A body that is not JSON parses to an empty object, so its status is not "success" and it is
    // reported here like an HTTP error. The message includes the raw body, where Prometheus
    // explains a rejected expression.
    if (reply.status != 200 || answer.value(QStringLiteral("status")).toString() != QLatin1String("success")) {
        m_error = QStringLiteral("query %1: HTTP %2 %3 %4")
                      .arg(promql)
                      .arg(reply.status)
                      .arg(reply.error, QString::fromUtf8(reply.body));
        return {};
    }
    QMap<QString, double> values;
    const QJsonArray series = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
    for (const QJsonValue& one : series) {
        const QString instance = one[QStringLiteral("metric")][QStringLiteral("instance")].toString();
        // Each sample is a pair of time and value, with the value sent as text: [1700000000.5,
        // "42"] gives 42.0. A series without an instance label, as sum() returns, gets the empty
        // key, and of several series with the same instance the last one stays.
        values.insert(instance, one[QStringLiteral("value")][1].toString().toDouble());
    }
    return values;
}
