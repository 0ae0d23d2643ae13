/*
 * Answers litehtml's callbacks while it lays out and paints a news page: text is measured with Qt
 * fonts, painting goes to a borrowed QPainter, and images and style sheets come from a fixed table
 * of bytes. Their addresses pass through WebAddress, which makes them absolute and drops anything
 * but http and https; the layout callbacks then have Note record those the table lacks, and Image
 * or import_css looks them up. SetClientSize has to come before layout. The painting callbacks do
 * nothing without a painter, and the same painter must stay set from a set_clip to its del_clip.
 */
#include "HtmlNewsContainer.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {
bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QColor ToColor(const litehtml::web_color& color) { return QColor(color.red, color.green, color.blue, color.alpha); }

QRect ToRect(const litehtml::position& box) { return QRect(box.x, box.y, box.width, box.height); }

// A font and its measures, as litehtml holds it.
struct CFont {
    QFont font;
    // Taken from the same font once, so that text is painted with the measures it was laid out
    // with.
    QFontMetrics metrics;
};

// The handle litehtml keeps is the CFont's own address; it is good from create_font until
// delete_font.
CFont* FontOf(litehtml::uint_ptr font) { return reinterpret_cast<CFont*>(font); }

// CSS's generic families as the system has them.
QString FamilyFor(const QString& name, QFont::StyleHint* hint)
{
    // Lowered only for the comparison: a family that is not generic goes back as written, and
    // leaves 'hint' as it was.
    const QString generic = name.toLower();
    if (generic == QLatin1String("sans-serif") || generic == QLatin1String("system-ui")) {
        *hint = QFont::SansSerif;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    if (generic == QLatin1String("monospace")) {
        *hint = QFont::Monospace;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    if (generic == QLatin1String("serif")) {
        *hint = QFont::Serif;
        return QStringLiteral("serif");
    }
    return name;
}

QPainterPath RoundedBox(const QRect& box, const litehtml::border_radiuses& radius)
{
    QPainterPath path;
    // One radius serves all four corners: the largest of their horizontal ones. Radii of 8, 0, 0
    // and 0 round every corner by 8.
    const int r = std::max({radius.top_left_x, radius.top_right_x, radius.bottom_left_x, radius.bottom_right_x});
    if (r > 0) {
        path.addRoundedRect(box, r, r);
    } else {
        path.addRect(box);
    }
    return path;
}
}  // namespace

CHtmlNewsContainer::CHtmlNewsContainer(const QUrl& pageUrl, const QHash<QUrl, QByteArray>& resources,
                                       const QFont& defaultFont)
    : m_pageUrl(pageUrl), m_resources(resources), m_defaultFont(defaultFont),
      m_defaultFamily(defaultFont.family().toUtf8())
{
}

CHtmlNewsContainer::~CHtmlNewsContainer() = default;

QUrl CHtmlNewsContainer::WebAddress(const char* src, const char* baseUrl) const
{
    if (!src) return {};
    // The base may itself be relative, so it is resolved against the page first. With the page at
    // /news/index.html, base "css/a.css" and src "../i.png", the base becomes /news/css/a.css and
    // the result /news/i.png.
    const QUrl base = baseUrl && *baseUrl ? m_pageUrl.resolved(QUrl(QString::fromUtf8(baseUrl))) : m_pageUrl;
    // A fragment names a place within a resource, not another resource. Without it, "a.png#x" and
    // "a.png#y" share one entry, and the keys of the given resources must have none either.
    const QUrl url = base.resolved(QUrl(QString::fromUtf8(src).trimmed())).adjusted(QUrl::RemoveFragment);
    // Schemes such as data and file end here as an empty address, which Note, Image and import_css
    // each take as nothing to look for.
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) return {};
    return url;
}

void CHtmlNewsContainer::Note(const QUrl& address)
{
    // The set keeps an address from being listed twice, while the list keeps the order in which
    // the page first named them.
    if (!address.isValid() || m_resources.contains(address) || m_missingSeen.contains(address)) return;
    m_missingSeen.insert(address);
    m_missing.append(address);
}

QImage CHtmlNewsContainer::Image(const QUrl& address)
{
    if (!address.isValid()) return {};
    const auto cached = m_images.constFind(address);
    if (cached != m_images.constEnd()) return *cached;
    QImage image;
    const auto found = m_resources.constFind(address);
    if (found != m_resources.constEnd()) image.loadFromData(*found);
    // A null image is kept too, so missing or undecodable bytes are tried once per address. The
    // entry cannot go stale, as the resources do not change after construction.
    m_images.insert(address, image);
    return image;
}

litehtml::uint_ptr CHtmlNewsContainer::create_font(const char* faceName, int size, int weight,
                                                   litehtml::font_style italic, unsigned int decoration,
                                                   litehtml::font_metrics* metrics)
{
    QStringList families;
    QFont::StyleHint hint = QFont::AnyStyle;
    // The CSS list is kept in order, for Qt to fall back from one family to the next. Where
    // several generic names occur, the last one sets the hint.
    for (QString family : QString::fromUtf8(faceName ? faceName : "").split(QLatin1Char(','))) {
        family = family.trimmed();
        family.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
        if (!family.isEmpty()) families << FamilyFor(family, &hint);
    }
    // Starting from the default font leaves its family in place when the page names none.
    QFont font(m_defaultFont);
    if (!families.isEmpty()) font.setFamilies(families);
    font.setStyleHint(hint);
    // Qt takes only pixel sizes above zero, so a page's size of 0 becomes 1.
    font.setPixelSize(std::max(1, size));
    // Qt's weights run from 1 to 1000, the same scale as CSS's, so the number needs only the
    // clamp.
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setItalic(italic == litehtml::fontStyleItalic);
    font.setUnderline(decoration & litehtml::font_decoration_underline);
    font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    font.setOverline(decoration & litehtml::font_decoration_overline);
    // litehtml owns this from here on and gives it back through delete_font.
    auto* held = new CFont{font, QFontMetrics(font)};
    if (metrics) {
        metrics->ascent = held->metrics.ascent();
        metrics->descent = held->metrics.descent();
        metrics->height = held->metrics.height();
        metrics->x_height = held->metrics.xHeight();
        // With an underline or another line the spaces have to be drawn as well, or the line would
        // break between words.
        metrics->draw_spaces = decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(held);
}

void CHtmlNewsContainer::delete_font(litehtml::uint_ptr font) { delete FontOf(font); }

int CHtmlNewsContainer::text_width(const char* text, litehtml::uint_ptr font)
{
    return FontOf(font)->metrics.horizontalAdvance(QString::fromUtf8(text));
}

void CHtmlNewsContainer::draw_text(litehtml::uint_ptr, const char* text, litehtml::uint_ptr font,
                                   litehtml::web_color color, const litehtml::position& pos)
{
    // The drawing handle litehtml passes is ignored here and in the other painting callbacks: the
    // painter from SetPainter is used, and without one nothing is drawn.
    if (!m_painter) return;
    const CFont* held = FontOf(font);
    m_painter->setFont(held->font);
    m_painter->setPen(ToColor(color));
    // Qt places text by its baseline, litehtml by its box, so the baseline is the box's bottom
    // less the descent: with y 10, height 20 and descent 4 it lies at 26.
    m_painter->drawText(QPoint(pos.x, pos.y + pos.height - held->metrics.descent()), QString::fromUtf8(text));
}

// At 96 pixels to 72 points, 12 points give 16 pixels and 10 give 13, rounded down. Multiplying
// first matters: 96 / 72 alone is 1 in integers.
int CHtmlNewsContainer::pt_to_px(int pt) const { return pt * 96 / 72; }

// As a browser's: 16 pixels, the system's sans-serif family.
int CHtmlNewsContainer::get_default_font_size() const { return 16; }

// The pointer leads into a member, so it stays good as long as the container does; a temporary's
// bytes would be gone on return.
const char* CHtmlNewsContainer::get_default_font_name() const { return m_defaultFamily.constData(); }

void CHtmlNewsContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker)
{
    if (!m_painter) return;
    const QRect box = ToRect(marker.pos);
    // A marker image that was not given or does not decode comes out null, and the marker's own
    // shape is drawn instead. Types other than circle, square and disc draw nothing here.
    const QImage image = marker.image.empty() ? QImage() : Image(WebAddress(marker.image.c_str(), marker.baseurl));
    // Keeps the pen, brush and antialiasing set below from carrying over into what is drawn next.
    m_painter->save();
    if (!image.isNull()) {
        m_painter->drawImage(box.topLeft(), image);
    } else if (marker.marker_type == litehtml::list_style_type_circle) {
        m_painter->setPen(ToColor(marker.color));
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawEllipse(box);
    } else if (marker.marker_type == litehtml::list_style_type_square) {
        m_painter->fillRect(box, ToColor(marker.color));
    } else if (marker.marker_type == litehtml::list_style_type_disc) {
        m_painter->setRenderHint(QPainter::Antialiasing);
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(ToColor(marker.color));
        m_painter->drawEllipse(box);
    }
    m_painter->restore();
}

// Loads nothing: the address is only noted, and litehtml asks for the size and the drawing later.
void CHtmlNewsContainer::load_image(const char* src, const char* baseurl, bool) { Note(WebAddress(src, baseurl)); }

void CHtmlNewsContainer::get_image_size(const char* src, const char* baseurl, litehtml::size& size)
{
    const QUrl address = WebAddress(src, baseurl);
    Note(address);
    // A null image measures 0 by 0, so a missing picture takes no room of its own.
    const QImage image = Image(address);
    size.width = image.width();
    size.height = image.height();
}

void CHtmlNewsContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& background)
{
    if (!m_painter) return;
    const QRect clip = ToRect(background.clip_box);
    m_painter->save();
    // Colour and image are both cut to the rounded border box; the restore at the end lifts this
    // clip again.
    m_painter->setClipPath(RoundedBox(ToRect(background.border_box), background.border_radius), Qt::IntersectClip);
    // The colour goes down first, so it shows through the image's clear parts and where the image
    // does not reach.
    if (background.color.alpha > 0) m_painter->fillRect(clip, ToColor(background.color));
    const QImage image =
        background.image.empty() ? QImage() : Image(WebAddress(background.image.c_str(), background.baseurl.c_str()));
    // The size comes from the page's style and may be zero, which leaves nothing to scale or tile.
    if (!image.isNull() && background.image_size.width > 0 && background.image_size.height > 0) {
        const QSize size(background.image_size.width, background.image_size.height);
        const QImage scaled =
            size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QPoint origin(background.position_x, background.position_y);
        // The image's origin and size may reach beyond the clip box, so it is cut to that as well.
        m_painter->setClipRect(clip, Qt::IntersectClip);
        switch (background.repeat) {
        case litehtml::background_repeat_no_repeat:
            m_painter->drawImage(origin, scaled);
            break;
        case litehtml::background_repeat_repeat_x:
            // The last argument is the point within the tile where drawing begins, which keeps the
            // tiles lined up with the origin. With the clip's left at 10 and the origin at 4,
            // drawing starts at the tile's column 6.
            m_painter->drawTiledPixmap(QRect(clip.left(), origin.y(), clip.width(), size.height()),
                                       QPixmap::fromImage(scaled), QPoint(clip.left() - origin.x(), 0));
            break;
        case litehtml::background_repeat_repeat_y:
            m_painter->drawTiledPixmap(QRect(origin.x(), clip.top(), size.width(), clip.height()),
                                       QPixmap::fromImage(scaled), QPoint(0, clip.top() - origin.y()));
            break;
        case litehtml::background_repeat_repeat:
            // The same shift in both directions: the clip's corner less the origin.
            m_painter->drawTiledPixmap(clip, QPixmap::fromImage(scaled), clip.topLeft() - origin);
            break;
        }
    }
    m_painter->restore();
}

void CHtmlNewsContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                      const litehtml::position& box, bool)
{
    if (!m_painter) return;
    // Each side is a plain filled band along the inside of the box's edge; any visible style,
    // dashed or dotted too, comes out solid, and the corner radii are not followed.
    const auto side = [this](const litehtml::border& border, const QRect& band) {
        if (border.width <= 0 || border.style == litehtml::border_style_none ||
            border.style == litehtml::border_style_hidden) {
            return;
        }
        m_painter->fillRect(band, ToColor(border.color));
    };
    side(borders.top, QRect(box.x, box.y, box.width, borders.top.width));
    // Measured back from the far edge: with y 10, height 50 and a width of 2 the band covers rows
    // 58 and 59.
    side(borders.bottom, QRect(box.x, box.y + box.height - borders.bottom.width, box.width, borders.bottom.width));
    // Left and right are painted after top and bottom and run the full height, so the corners take
    // their colours.
    side(borders.left, QRect(box.x, box.y, borders.left.width, box.height));
    side(borders.right, QRect(box.x + box.width - borders.right.width, box.y, borders.right.width, box.height));
}

void CHtmlNewsContainer::set_caption(const char*) {}

// Addresses resolve against the page's own: a <base> moves nothing.
void CHtmlNewsContainer::set_base_url(const char*) {}

void CHtmlNewsContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

void CHtmlNewsContainer::on_anchor_click(const char* url, const litehtml::element::ptr&)
{
    // Passed on unresolved; a relative link still needs the page's address.
    if (url && onLinkClicked) onLinkClicked(QString::fromUtf8(url));
}

void CHtmlNewsContainer::set_cursor(const char* cursor)
{
    if (!onCursor) return;
    // Only "pointer" gives the hand; a null or any other cursor name gives the arrow.
    onCursor(cursor && qstrcmp(cursor, "pointer") == 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CHtmlNewsContainer::transform_text(litehtml::tstring& text, litehtml::text_transform transform)
{
    // Decoded first, so that the case changes work on characters, not on single UTF-8 bytes.
    QString value = QString::fromUtf8(text.c_str());
    switch (transform) {
    case litehtml::text_transform_uppercase:
        value = value.toUpper();
        break;
    case litehtml::text_transform_lowercase:
        value = value.toLower();
        break;
    case litehtml::text_transform_capitalize:
        // The first letter of every word.
        for (qsizetype i = 0; i < value.size(); ++i) {
            // Only white space starts a word: "well-known site" becomes "Well-known Site".
            if (i == 0 || value[i - 1].isSpace()) value[i] = value[i].toUpper();
        }
        break;
    case litehtml::text_transform_none:
        break;
    }
    text = value.toStdString();
}

void CHtmlNewsContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseUrl)
{
    // 'baseUrl' is both input and output: it has to be read here before it is overwritten below.
    const QUrl address = WebAddress(url.c_str(), baseUrl.c_str());
    Note(address);
    const auto found = address.isValid() ? m_resources.constFind(address) : m_resources.constEnd();
    // A sheet that was not given becomes empty text, which adds no rules.
    text = found != m_resources.constEnd() ? found->toStdString() : std::string();
    // What the style sheet names is found from its own address.
    if (address.isValid()) baseUrl = address.toString().toStdString();
}

void CHtmlNewsContainer::set_clip(const litehtml::position& box, const litehtml::border_radiuses& radius, bool, bool)
{
    if (!m_painter) return;
    m_painter->save();
    // Counts the saves made here, so that del_clip restores only those and never a state saved by
    // the painter's owner.
    ++m_clips;
    // Intersecting keeps nested clips within the outer ones.
    m_painter->setClipPath(RoundedBox(ToRect(box), radius), Qt::IntersectClip);
}

void CHtmlNewsContainer::del_clip()
{
    if (!m_painter || m_clips == 0) return;
    --m_clips;
    m_painter->restore();
}

void CHtmlNewsContainer::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, m_clientSize.width(), m_clientSize.height());
}

// Only litehtml's own elements: nothing of the page's makes anything else.
std::shared_ptr<litehtml::element> CHtmlNewsContainer::create_element(const char*, const litehtml::string_map&,
                                                                      const std::shared_ptr<litehtml::document>&)
{
    return nullptr;
}

void CHtmlNewsContainer::get_media_features(litehtml::media_features& media) const
{
    media.type = litehtml::media_type_screen;
    media.width = m_clientSize.width();
    media.height = m_clientSize.height();
    // The screen is a fixed size, so rules on device width come out the same on every machine,
    // while those on width follow the client area.
    media.device_width = 1920;
    media.device_height = 1080;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    // Agrees with the 96 pixels an inch that pt_to_px counts with.
    media.resolution = 96;
}

void CHtmlNewsContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    language = "zh";
    culture = "CN";
}

// A colour litehtml does not know: a gradient stands as its first colour,
// anything else as none (rather than black).
litehtml::tstring CHtmlNewsContainer::resolve_color(const litehtml::tstring& color) const
{
    static const QRegularExpression firstColour(QStringLiteral(R"re((#[0-9a-fA-F]{3,6}\b|rgba?\([^)]*\)))re"));
    const QString value = QString::fromUtf8(color.c_str());
    // "linear-gradient(to right, #fff, #000)" becomes "#fff". Only hex and rgb forms are looked
    // for, so a gradient of named colours alone ends as transparent.
    if (value.contains(QLatin1String("gradient"))) {
        const QRegularExpressionMatch match = firstColour.match(value);
        if (match.hasMatch()) return match.captured(1).toStdString();
    }
    return "transparent";
}
