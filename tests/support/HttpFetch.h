#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

struct HttpReply {
    int status = 0;  // 0 when no answer came (error says why)
    QByteArray contentType;
    QByteArray body;
    QString error;
};

// One HTTP request, no proxy, waited for (running the event loop) at most
// 'timeoutMs'.
HttpReply HttpFetch(const QUrl& url, const QByteArray& method = "GET", int timeoutMs = 5000);
