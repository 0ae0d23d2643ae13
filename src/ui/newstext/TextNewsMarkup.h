#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

// What the rich text parser does not keep of a page, read from its markup.
namespace TextNewsMarkup {
// The page's text: in the charset its answer or its markup declares, UTF-8
// when neither does (or names one this build cannot decode).
QString Decode(const QByteArray& body, const QByteArray& contentType);

// 'html' as the rich text parser needs it: a style sheet link without a type
// (text/css by default on the web) gets one.
QString Prepare(const QString& html);

// The links of the page at 'pageUrl' that a browser would not follow in
// place: into a window of their own (a target), or as a download.
struct OutOfPlaceLinks {
    QSet<QUrl> newWindow;
    QSet<QUrl> download;
};
OutOfPlaceLinks FindOutOfPlaceLinks(const QString& html, const QUrl& pageUrl);
}  // namespace TextNewsMarkup
