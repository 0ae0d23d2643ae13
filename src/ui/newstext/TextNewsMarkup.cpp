#include "TextNewsMarkup.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {
QString Unescape(QString value)
{
    value.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return value.trimmed();
}

QByteArray CharsetOf(const QByteArray& contentType)
{
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.toLower().startsWith("charset=")) {
            QByteArray name = item.mid(8).trimmed();
            if (name.size() >= 2 && (name.startsWith('"') || name.startsWith('\''))) name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}
}  // namespace

QString TextNewsMarkup::Decode(const QByteArray& body, const QByteArray& contentType)
{
    std::optional<QStringConverter::Encoding> encoding;
    const QByteArray charset = CharsetOf(contentType);
    if (!charset.isEmpty()) encoding = QStringConverter::encodingForName(charset.constData());
    if (!encoding) encoding = QStringConverter::encodingForHtml(body);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(body);
}

QString TextNewsMarkup::Prepare(const QString& html)
{
    static const QRegularExpression link(QStringLiteral(R"re(<link\s[^>]*>)re"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression styleSheet(QStringLiteral(R"re(\brel\s*=\s*["']?\s*stylesheet\b)re"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression type(QStringLiteral(R"re(\btype\s*=)re"), QRegularExpression::CaseInsensitiveOption);
    QString prepared;
    qsizetype copied = 0;
    for (auto links = link.globalMatch(html); links.hasNext();) {
        const QRegularExpressionMatch match = links.next();
        const QString tag = match.captured(0);
        if (!styleSheet.match(tag).hasMatch() || type.match(tag).hasMatch()) continue;
        prepared += QStringView(html).mid(copied, match.capturedStart() + 5 - copied);
        prepared += QLatin1String(" type=\"text/css\"");
        copied = match.capturedStart() + 5;
    }
    prepared += QStringView(html).mid(copied);
    return prepared;
}

TextNewsMarkup::OutOfPlaceLinks TextNewsMarkup::FindOutOfPlaceLinks(const QString& html, const QUrl& pageUrl)
{
    static const QRegularExpression anchor(QStringLiteral(R"re(<a\s([^>]*)>)re"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral(R"re(([^\s=/>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?)re"));
    OutOfPlaceLinks links;
    for (auto anchors = anchor.globalMatch(html); anchors.hasNext();) {
        const QString attributes = anchors.next().captured(1);
        QString href;
        QString target;
        bool download = false;
        for (auto it = attribute.globalMatch(attributes); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(1).toLower();
            const QString value = Unescape(match.captured(2) + match.captured(3) + match.captured(4));
            if (name == QLatin1String("href")) {
                href = value;
            } else if (name == QLatin1String("target")) {
                target = value.toLower();
            } else if (name == QLatin1String("download")) {
                download = true;
            }
        }
        if (href.isEmpty()) continue;
        const QUrl url = pageUrl.resolved(QUrl(href)).adjusted(QUrl::RemoveFragment);
        if (download) links.download.insert(url);
        if (!target.isEmpty() && target != QLatin1String("_self") && target != QLatin1String("_top") &&
            target != QLatin1String("_parent")) {
            links.newWindow.insert(url);
        }
    }
    return links;
}
