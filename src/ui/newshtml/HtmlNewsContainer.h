#pragma once

#include <litehtml/litehtml.h>

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class QPainter;

// What litehtml needs of its surroundings, for a news page: fonts and text
// from Qt, drawing with a QPainter, and every style sheet and image from the
// bytes it was given (keyed by absolute address). litehtml itself reads
// nothing from disk or network: what the page names beyond those bytes is
// only noted (Missing), and stands as nothing.
class CHtmlNewsContainer : public litehtml::document_container {
public:
    CHtmlNewsContainer(const QUrl& pageUrl, const QHash<QUrl, QByteArray>& resources, const QFont& defaultFont);
    ~CHtmlNewsContainer();
    CHtmlNewsContainer(const CHtmlNewsContainer&) = delete;
    CHtmlNewsContainer& operator=(const CHtmlNewsContainer&) = delete;

    // The painter the document draws with, while it draws.
    void SetPainter(QPainter* painter) { m_painter = painter; }
    void SetClientSize(QSize size) { m_clientSize = size; }
    // The http and https resources the page named that it was not given.
    QList<QUrl> Missing() const { return m_missing; }
    // The absolute web address 'src' stands for (against 'baseUrl', else the
    // page); empty for anything else.
    QUrl WebAddress(const char* src, const char* baseUrl = nullptr) const;
    // The image at 'address' as given; null when it was not.
    QImage Image(const QUrl& address);

    // A link the user clicked, as the page wrote it.
    std::function<void(const QString&)> onLinkClicked;
    // The pointer's shape the page asks for.
    std::function<void(Qt::CursorShape)> onCursor;

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* metrics) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const char* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const char* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
    void get_image_size(const char* src, const char* baseurl, litehtml::size& size) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& background) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& box,
                      bool root) override;
    void set_caption(const char* caption) override;
    void set_base_url(const char* baseUrl) override;
    void link(const std::shared_ptr<litehtml::document>& document, const litehtml::element::ptr& element) override;
    void on_anchor_click(const char* url, const litehtml::element::ptr& element) override;
    void set_cursor(const char* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform transform) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseUrl) override;
    void set_clip(const litehtml::position& box, const litehtml::border_radiuses& radius, bool validX,
                  bool validY) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const char* tagName, const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& document) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    litehtml::tstring resolve_color(const litehtml::tstring& color) const override;

private:
    void Note(const QUrl& address);

    QUrl m_pageUrl;
    QHash<QUrl, QByteArray> m_resources;
    QHash<QUrl, QImage> m_images;
    QFont m_defaultFont;
    QByteArray m_defaultFamily;
    QList<QUrl> m_missing;
    QSet<QUrl> m_missingSeen;
    QPainter* m_painter = nullptr;
    QSize m_clientSize;
    int m_clips = 0;
};
