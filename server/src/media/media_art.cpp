/*
 * Shared drawing pieces for the generated media: palette colours, a CJK serif font, and QPainter
 * routines for a taiji disc, a ring of eight trigrams and a red seal. The taiji and trigram
 * routines draw in a frame translated to their centre and rotated by the given degrees; all three
 * save and restore the painter, so callers can combine them without their pen, brush or transform
 * leaking. Characters are drawn only when a QGuiApplication exists.
 */
#include "media/media_art.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainterPath>
#include <QtMath>

namespace MediaArt {

using MediaSeed::Motif;
using MediaSeed::Palette;

// Each palette gives five colours in Colors field order: top, bottom, accent, ink, glow. A value
// outside the listed cases falls back to Azure.
Colors colors(Palette palette)
{
    switch (palette) {
    case Palette::Azure:
        return {QColor(0x0b1d3a), QColor(0x1f4e79), QColor(0xe8d8a8), QColor(0x081426), QColor(0x6fa8dc)};
    case Palette::Cinnabar:
        return {QColor(0x3d0909), QColor(0xa8321e), QColor(0xf5d07a), QColor(0x240505), QColor(0xff8a50)};
    case Palette::InkJade:
        return {QColor(0x0e1f1a), QColor(0x2f5d50), QColor(0xd9efe4), QColor(0x06110d), QColor(0x7fc8a9)};
    case Palette::Gold:
        return {QColor(0x2b1e06), QColor(0xa87b2c), QColor(0xfff4d6), QColor(0x1a1204), QColor(0xffd27f)};
    case Palette::Violet:
        return {QColor(0x160b29), QColor(0x5e3785), QColor(0xf2d8ff), QColor(0x0c0618), QColor(0xc08cff)};
    case Palette::Moon:
        return {QColor(0xf1f4f2), QColor(0xb8c8cc), QColor(0x26343a), QColor(0x1b2326), QColor(0xffffff)};
    }
    return colors(Palette::Azure);
}

bool canDrawText()
{
    // qobject_cast gives null both for a plain QCoreApplication and for no application at all.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

QFont cjkFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setStyleHint(QFont::Serif);
    // QFont ignores a pixel size below 1, so it is clamped; if the family is missing, the serif
    // style hint guides Qt's substitute.
    font.setPixelSize(qMax(1, pixelSize));
    font.setBold(bold);
    return font;
}

bool isLight(const Colors &c)
{
    // Only the top colour decides, against a lightness of 160 out of 255; of the palettes here
    // only Moon's top passes.
    return c.top.lightness() > 160;
}

void paintTaiji(QPainter &painter, const QPointF &centre, qreal radius, qreal degrees, const QColor &yang,
                const QColor &yin, const QColor &rim)
{
    const qreal r = radius;
    painter.save();
    painter.translate(centre);
    painter.rotate(degrees);
    painter.setPen(Qt::NoPen);
    painter.setBrush(yin);
    // The whole disc is painted yin first; the yang shape is then laid over it.
    painter.drawEllipse(QPointF(0, 0), r, r);

    // Right half, minus the lower small half-disc, plus the upper one: the S of the diagram.
    QPainterPath yangPath;
    yangPath.moveTo(0, -r);
    // With r = 100 the outer arc runs from (0,-100) clockwise round the right side to (0,100); the
    // lower small circle (centre (0,50), radius 50) then leads back up to the centre bulging
    // right, and the upper one (centre (0,-50)) on to the top bulging left.
    yangPath.arcTo(QRectF(-r, -r, 2 * r, 2 * r), 90, -180);
    yangPath.arcTo(QRectF(-r / 2, 0, r, r), 270, 180);
    yangPath.arcTo(QRectF(-r / 2, -r, r, r), 270, -180);
    yangPath.closeSubpath();
    painter.setBrush(yang);
    painter.drawPath(yangPath);

    painter.setBrush(yin);
    // The dots sit at the centres of the two small circles, each in the opposite colour, radius
    // r/7.
    painter.drawEllipse(QPointF(0, -r / 2), r / 7, r / 7);
    painter.setBrush(yang);
    painter.drawEllipse(QPointF(0, r / 2), r / 7, r / 7);

    painter.setBrush(Qt::NoBrush);
    // The rim is r/40 thick but never under 1.5, e.g. 2.5 for r = 100.
    painter.setPen(QPen(rim, qMax<qreal>(1.5, r / 40)));
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.restore();
}

void paintTrigramRing(QPainter &painter, const QPointF &centre, qreal innerRadius, qreal barLength,
                      qreal degrees, const QColor &colour)
{
    // Fuxi order, clockwise from the top; lines listed from the innermost (bottom) outward.
    static const int lines[8][3] = {{1, 1, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 1},
                                    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    const qreal thickness = barLength / 6;
    const qreal gap = thickness * 1.7;
    painter.save();
    painter.translate(centre);
    painter.rotate(degrees);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int i = 0; i < 8; ++i) {
        painter.save();
        // Each trigram gets its own frame rotated by 45 degrees per step, so the same bars drawn
        // at negative y point outward from the centre.
        painter.rotate(i * 45.0);
        for (int k = 0; k < 3; ++k) {
            const qreal y = -(innerRadius + k * gap);
            const qreal half = barLength / 2 + k * thickness * 0.35;
            if (lines[i][k]) {
                painter.drawRoundedRect(QRectF(-half, y - thickness / 2, 2 * half, thickness), 2, 2);
            } else {
                // A broken line is two pieces of 0.8 of the half width each, leaving a middle gap
                // of 0.4 of the half width.
                const qreal piece = half * 0.8;
                painter.drawRoundedRect(QRectF(-half, y - thickness / 2, piece, thickness), 2, 2);
                painter.drawRoundedRect(QRectF(half - piece, y - thickness / 2, piece, thickness), 2, 2);
            }
        }
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    QColor ring = colour;
    ring.setAlphaF(0.5);
    painter.setPen(QPen(ring, qMax<qreal>(1, thickness / 3)));
    // Two half-transparent guide circles: one a gap inside the innermost bars, one a gap beyond
    // the outermost.
    painter.drawEllipse(QPointF(0, 0), innerRadius - gap, innerRadius - gap);
    painter.drawEllipse(QPointF(0, 0), innerRadius + 3 * gap, innerRadius + 3 * gap);
    painter.restore();
}

void paintSeal(QPainter &painter, const QRectF &box, const QString &character)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xb22222));
    // Corner radius, frame pen and frame inset all scale with the width alone, the inset included
    // vertically.
    painter.drawRoundedRect(box, box.width() * 0.08, box.width() * 0.08);
    painter.setPen(QPen(QColor(0xfbeee0), box.width() * 0.05));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        box.adjusted(box.width() * 0.1, box.width() * 0.1, -box.width() * 0.1, -box.width() * 0.1));
    // The character is sized to 55 percent of the box height and skipped when text cannot be drawn
    // or the string is empty.
    if (canDrawText() && !character.isEmpty()) {
        painter.setFont(cjkFont(int(box.height() * 0.55)));
        painter.setPen(QColor(0xfbeee0));
        painter.drawText(box, Qt::AlignCenter, character);
    }
    painter.restore();
}

} // namespace MediaArt
