/*
 * Turns Qt's asynchronous request into a blocking call: a local event loop runs until the reply
 * finishes or a timer ends it.
 */
#include "HttpFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

HttpReply HttpFetch(const QUrl& url, const QByteArray& method, int timeoutMs)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Declared after the manager, so the reply is deleted first and not a second time as the
    // manager's child.
    const std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A backstop one second behind the transfer timeout: with 5000 ms the loop ends at 6000 at the
    // latest.
    QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();

    HttpReply result;
    if (!reply->isFinished()) {
        result.error = QStringLiteral("no answer from %1 within %2 ms").arg(url.toString()).arg(timeoutMs);
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    result.body = reply->readAll();
    // An HTTP error such as 404 keeps its status and body and leaves the error text empty.
    if (result.status == 0) result.error = reply->errorString();
    return result;
}
