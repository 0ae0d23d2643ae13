#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QTextDocument>
#include <QUrl>

// A news page as rich text, whose every resource (style sheet, image,
// background image) comes from the bytes it was given: nothing is read from
// the computer's disk or network while it is parsed, laid out or painted.
// Qt's rich text looks for a resource it is not given in local files, and
// for an image by its name on disk (an "@2x" sibling too, on a high-density
// screen); here every resource it asks for gets an answer, and every image
// is renamed before layout to a name of the document's own.
class CTextNewsDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit CTextNewsDocument(QObject* parent = nullptr);

    // Parses 'html' as the page at 'pageUrl' (relative addresses are resolved
    // against it) with the resources fetched so far, keyed by absolute
    // address. What the page asks for beyond them is in Missing().
    void SetPage(const QString& html, const QUrl& pageUrl, const QHash<QUrl, QByteArray>& resources);
    // The http and https resources the page named that it was not given.
    QList<QUrl> Missing() const;
    // The address an image of the document stands for (its own name, or an
    // absolute address), for tests.
    QUrl ImageAddress(const QString& name) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // The absolute web address 'name' stands for; empty for anything else.
    QUrl WebAddress(const QUrl& name) const;
    void RenameImages();

    QUrl m_pageUrl;
    QHash<QUrl, QByteArray> m_resources;
    QHash<QString, QUrl> m_imageNames;  // the document's own image names
    QList<QUrl> m_missing;
    QSet<QUrl> m_missingSeen;
};
