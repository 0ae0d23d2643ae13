#include "TextNewsDocument.h"

#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

namespace {
// The document's own image names: no slash, colon or dot, so that no file or
// share can ever be found under one.
const QString kImagePrefix = QStringLiteral("quillfen-news-image-");

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// What stands for an image that is not there (yet): a transparent pixel.
QPixmap NoImage()
{
    QPixmap pixmap(1, 1);
    pixmap.fill(Qt::transparent);
    return pixmap;
}
}  // namespace

CTextNewsDocument::CTextNewsDocument(QObject* parent) : QTextDocument(parent) { setUndoRedoEnabled(false); }

void CTextNewsDocument::SetPage(const QString& html, const QUrl& pageUrl, const QHash<QUrl, QByteArray>& resources)
{
    m_pageUrl = pageUrl;
    m_resources = resources;
    m_imageNames.clear();
    m_missing.clear();
    m_missingSeen.clear();
    setHtml(html);
    RenameImages();
}

QList<QUrl> CTextNewsDocument::Missing() const { return m_missing; }

QUrl CTextNewsDocument::ImageAddress(const QString& name) const
{
    return m_imageNames.contains(name) ? m_imageNames.value(name) : WebAddress(QUrl(name));
}

QUrl CTextNewsDocument::WebAddress(const QUrl& name) const
{
    const QUrl url = m_pageUrl.resolved(name).adjusted(QUrl::RemoveFragment);
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) return {};
    return url;
}

// Images are named in character formats; the layout asks for them by name
// (and for an image it does not get, reads the name as a file).
void CTextNewsDocument::RenameImages()
{
    struct Image {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Image> images;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                images.append({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
            }
        }
    }
    QTextCursor cursor(this);
    for (Image& image : images) {
        const QUrl address = WebAddress(QUrl(image.format.name()));
        if (address.isValid() && !m_resources.contains(address) && !m_missingSeen.contains(address)) {
            m_missingSeen.insert(address);
            m_missing.append(address);
        }
        const QString name = kImagePrefix + QString::number(m_imageNames.size());
        m_imageNames.insert(name, address);
        image.format.setName(name);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }
}

QVariant CTextNewsDocument::loadResource(int type, const QUrl& name)
{
    const QUrl address = m_imageNames.contains(name.toString()) ? m_imageNames.value(name.toString()) : WebAddress(name);
    const auto found = address.isValid() ? m_resources.constFind(address) : m_resources.constEnd();
    if (address.isValid() && found == m_resources.constEnd() && !m_missingSeen.contains(address)) {
        m_missingSeen.insert(address);
        m_missing.append(address);
    }
    // Always an answer, so that nothing else is tried.
    switch (type) {
    case ImageResource: {
        QPixmap pixmap;
        if (found != m_resources.constEnd()) pixmap.loadFromData(*found);
        return pixmap.isNull() ? NoImage() : pixmap;
    }
    case StyleSheetResource:
        return found != m_resources.constEnd() ? QString::fromUtf8(*found) : QString();
    default:
        return QByteArray("");
    }
}
