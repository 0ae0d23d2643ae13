#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Converts dialog-template units to pixels with the dialog font's base units,
// as the Windows dialog manager does: the horizontal base unit is half the
// rounded average width of the 52 Latin letters, the vertical one the font's
// height; x pixels = x units * baseX / 4, y pixels = y units * baseY / 8,
// each edge rounded separately so that adjacent controls stay adjacent.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int baseX, int baseY);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;

    // The font of the dialog templates: the user interface font at 8 points.
    static QFont DialogFont();

private:
    int m_baseX;
    int m_baseY;
};
