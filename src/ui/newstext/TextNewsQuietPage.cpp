#include "TextNewsQuietPage.h"

#include "NewsUnavailableText.h"

#include <QFont>

QString TextNewsQuietPage(const QString& title, const QFont& font)
{
    // The family goes into a quoted CSS string; a quote or backslash in it
    // would end that string early.
    QString family = font.family();
    family.remove(QLatin1Char('"')).remove(QLatin1Char('\'')).remove(QLatin1Char('\\'));
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    return QStringLiteral("<html><head><title>%1</title></head>"
                          "<body style=\"background-color: #ffffff; color: #333333; font-family: '%2';"
                          " font-size: %3pt; text-align: center;\"><p align=\"center\" style=\"margin: 0.3em 1em;\">%1</p>"
                          "<p align=\"center\" style=\"margin: 0.3em 1em; color: #777777;\">%4</p></body></html>")
        .arg(title.toHtmlEscaped(), family.toHtmlEscaped(), QString::number(points), NewsUnavailableLine());
}
