#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real Prometheus server for tests (Debian's prometheus): it listens on
// 127.0.0.1 alone, on a port chosen free at start, scrapes its targets
// every second and keeps its storage in a private temporary folder. Stopped
// with the object.
class CPrometheusServer {
public:
    CPrometheusServer();
    ~CPrometheusServer();
    CPrometheusServer(const CPrometheusServer&) = delete;
    CPrometheusServer& operator=(const CPrometheusServer&) = delete;

    // Writes the configuration (one job scraping 'targets', "127.0.0.x:PORT"
    // each, at /metrics) and starts the server; false (with Error) when it
    // does not come up.
    bool Start(const QStringList& targets);
    void Stop();
    QString Error() const { return m_error; }
    int Port() const { return m_port; }

    // The value of each series an instant query returns, keyed by its
    // instance label; empty when the query fails (Error says why) or finds
    // nothing.
    QMap<QString, double> Query(const QString& promql);

private:
    bool Launch(const QStringList& targets, int port);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_prometheus;
    int m_port = 0;
    QString m_error;
};
