/*
 * Derives the base units from a font, or takes them as given, and scales template coordinates by
 * them. Both constructors keep each unit at 1 or more.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {
// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c)
{
    return int(std::lround(double(a) * double(b) / double(c)));
}
}  // namespace

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The sum over 26 is twice the average width; adding 1 before halving rounds it. A sum of 338
    // gives 13, then 14 / 2 = 7.
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits(int baseX, int baseY) : m_baseX(std::max(1, baseX)), m_baseY(std::max(1, baseY)) {}

int CDialogUnits::ToPixelsX(int units) const { return MulDiv(units, m_baseX, 4); }

int CDialogUnits::ToPixelsY(int units) const { return MulDiv(units, m_baseY, 8); }

QRect CDialogUnits::ToPixels(const QRect& units) const
{
    // With m_baseX 6, x 1 and width 3 run from 2 (1.5 rounded) to 6, so 4 pixels; the width
    // converted alone would give 5.
    const int left = ToPixelsX(units.x());
    const int top = ToPixelsY(units.y());
    const int right = ToPixelsX(units.x() + units.width());
    const int bottom = ToPixelsY(units.y() + units.height());
    return QRect(left, top, right - left, bottom - top);
}

QSize CDialogUnits::ToPixels(const QSize& units) const
{
    return QSize(ToPixelsX(units.width()), ToPixelsY(units.height()));
}

QFont CDialogUnits::DialogFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSize(8);
    return font;
}
