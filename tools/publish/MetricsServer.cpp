#include "MetricsServer.h"

#include "SeedMetricsText.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

std::optional<CMetricsServer::Endpoint> CMetricsServer::ParseEndpoint(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // -1 means no colon and 0 an empty host; "[::1]:9710" splits at 5 into "[::1]" and "9710".
    if (colon <= 0) return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(QLatin1Char(':'))) {
        return std::nullopt;  // an IPv6 address wants its brackets
    }
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    Endpoint endpoint{QHostAddress(), quint16(port)};
    if (!portOk || port == 0 || port > 65535 || !endpoint.address.setAddress(host)) return std::nullopt;
    if (endpoint.address == QHostAddress::AnyIPv4 || endpoint.address == QHostAddress::AnyIPv6) return std::nullopt;
    return endpoint;
}

CMetricsServer::CMetricsServer(Provider provider) : m_provider(std::move(provider))
{
    m_server.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        return QHttpServerResponse(QByteArray(kMetricsContentType), m_provider());
    });
    // Rules are tried in order: only methods other than GET get this far.
    m_server.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::AnyKnown, [] {
        QHttpServerResponse refused(QHttpServerResponse::StatusCode::MethodNotAllowed);
        refused.setHeader("Allow", "GET");
        return refused;
    });
}

bool CMetricsServer::Listen(const Endpoint& endpoint)
{
    // listen() gives back the bound port, or 0 on failure, so the port asked for must not be 0;
    // ParseEndpoint sees to that.
    return m_server.listen(endpoint.address, endpoint.port) == endpoint.port;
}
