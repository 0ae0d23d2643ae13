#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QString>

#include <functional>
#include <optional>

// A Prometheus endpoint: serves /metrics over HTTP on one address and port,
// and nothing else. GET /metrics answers with what the provider gives at that
// moment; any other method there gets 405, any other path 404.
class CMetricsServer {
public:
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };
    // "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6): a literal address (no
    // name, no wildcard) and a port from 1 to 65535; nothing otherwise.
    static std::optional<Endpoint> ParseEndpoint(const QString& text);

    using Provider = std::function<QByteArray()>;
    explicit CMetricsServer(Provider provider);

    // Listens on 'endpoint' alone; false when it cannot.
    bool Listen(const Endpoint& endpoint);

private:
    Provider m_provider;
    QHttpServer m_server;
};
