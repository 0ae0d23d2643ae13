/*
 * Builds a self-contained HTML page, style included, from the title, the font and the line
 * NewsUnavailableLine gives; the markup names no outside resource.
 */
#include "NewsUnavailablePage.h"

#include "NewsUnavailableText.h"

#include <QFont>

QString NewsUnavailablePage(const QString& title, const QFont& font)
{
    // The family goes into a quoted CSS string; a quote or backslash in it
    // would end that string early.
    QString family = font.family();
    family.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    // pointSizeF is -1 for a font sized in pixels; 9 points stand in then.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    // All four values go in with one call, so a "%2" inside the title stays text instead of being
    // filled in.
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title><style>"
               "html, body { height: 100%; margin: 0; }"
               "body { display: flex; flex-direction: column; align-items: center; justify-content: center;"
               " background: #fff; color: #333; font-family: \"%2\", system-ui, sans-serif; font-size: %3pt;"
               " text-align: center; cursor: default; user-select: none; }"
               "p { margin: 0.3em 1em; } .note { color: #777; }"
               "</style></head><body><p>%1</p><p class=\"note\">%4</p></body></html>")
        .arg(title.toHtmlEscaped(), family, QString::number(points), NewsUnavailableLine());
}
