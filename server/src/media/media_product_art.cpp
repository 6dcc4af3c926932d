/*
 * Paints the product pictures. paintProduct fills the whole image with a warm radial ground, then
 * dispatches on the product kind to one static painter. Every painter takes s, the shorter side of
 * the image, and places each shape as a fraction of it. A picture therefore lays out the same at
 * any size, inside the top-left s by s square. Each painter sets the pen and brush it needs before
 * drawing, since the painter state carries over from the previous shape. Only the sword saves and
 * restores the painter, because it rotates the coordinates.
 */
#include "media/media_art.h"

#include <QPainterPath>
#include <QtMath>

// Product pictures for recommendations: one object on a warm paper ground.
namespace MediaArt {

using MediaSeed::Product;

static void paintIncense(QPainter &p, qreal s)
{
    // Three sticks, their smoke, and a bronze censer.
    for (int i = -1; i <= 1; ++i) {
        // The three sticks stand at 0.44s, 0.5s and 0.56s. Each leans outward by i times 0.03s at
        // its top, so for s = 400 the tips are at x 164, 200 and 236.
        const qreal x = s * 0.5 + i * s * 0.06;
        p.setPen(QPen(QColor(0x8b4513), s * 0.012, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, s * 0.62), QPointF(x + i * s * 0.03, s * 0.28));
        // The glowing tip is one round-capped point, slightly wider than the stick.
        p.setPen(QPen(QColor(0xff4500), s * 0.014, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(x + i * s * 0.03, s * 0.28));
        QPainterPath smoke;
        smoke.moveTo(x + i * s * 0.03, s * 0.27);
        // The smoke starts just above the tip, sways right, then left, and ends near the top at
        // 0.08s.
        smoke.cubicTo(x + s * 0.05, s * 0.22, x - s * 0.05, s * 0.16, x + i * s * 0.02, s * 0.08);
        p.setPen(QPen(QColor(120, 120, 120, 110), s * 0.008));
        p.setBrush(Qt::NoBrush);
        p.drawPath(smoke);
    }
    QLinearGradient bronze(0, s * 0.6, 0, s * 0.85);
    bronze.setColorAt(0, QColor(0xc9a45c));
    bronze.setColorAt(1, QColor(0x6b4f1d));
    p.setPen(Qt::NoPen);
    p.setBrush(bronze);
    // Chord angles are in sixteenths of a degree. Starting at 180 degrees and sweeping 180 gives
    // the lower half of the ellipse, from y 0.64s to 0.83s, which forms the censer's bowl.
    p.drawChord(QRectF(s * 0.25, s * 0.45, s * 0.5, s * 0.38), 180 * 16, 180 * 16);
    // The rim spans 0.22s to 0.78s, wider than the bowl. The two legs hang from 0.82s to 0.89s.
    p.drawRect(QRectF(s * 0.22, s * 0.61, s * 0.56, s * 0.035));
    p.drawRect(QRectF(s * 0.3, s * 0.82, s * 0.04, s * 0.07));
    p.drawRect(QRectF(s * 0.66, s * 0.82, s * 0.04, s * 0.07));
}

static void paintTalisman(QPainter &p, qreal s)
{
    // A tall strip 0.34s wide, centred on 0.5s, from y 0.1s to 0.9s.
    const QRectF paper(s * 0.33, s * 0.1, s * 0.34, s * 0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2c230));
    p.drawRect(paper);
    p.setPen(QPen(QColor(0xc0392b), s * 0.01));
    p.setBrush(Qt::NoBrush);
    // The red border is inset by 0.02s on every side. Its red pen is also the colour the glyphs
    // are written in.
    p.drawRect(paper.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02));
    // Without text support only the glyphs are skipped; the swirl is still painted.
    if (canDrawText()) {
        p.setFont(cjkFont(int(s * 0.09)));
        const QStringList glyphs = {"敕", "令", "平", "安"};
        // Cell i spans y 0.16s + 0.12s·i to 0.28s + 0.12s·i. The fourth cell ends at 0.64s, just
        // above where the swirl begins at 0.66s.
        for (int i = 0; i < glyphs.size(); ++i)
            p.drawText(QRectF(paper.left(), paper.top() + s * 0.06 + i * s * 0.12, paper.width(), s * 0.12),
                       Qt::AlignCenter, glyphs[i]);
    }
    // The closing flourish of the seal script.
    QPainterPath swirl;
    swirl.moveTo(s * 0.42, s * 0.66);
    swirl.cubicTo(s * 0.62, s * 0.62, s * 0.36, s * 0.78, s * 0.58, s * 0.84);
    p.setPen(QPen(QColor(0xc0392b), s * 0.014, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(swirl);
}

static void paintBaguaMirror(QPainter &p, qreal s)
{
    const QPointF c(s / 2, s / 2);
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees puts flat edges at the top, bottom and sides. The radius is
        // 0.42s.
        const qreal a = qDegreesToRadians(22.5 + 45.0 * i);
        octagon << c + QPointF(qCos(a), qSin(a)) * s * 0.42;
    }
    p.setPen(QPen(QColor(0x7a1f12), s * 0.012));
    p.setBrush(QColor(0xb03a2e));
    p.drawPolygon(octagon);
    // The ring is drawn over the octagon and under the mirror, which then covers its middle.
    paintTrigramRing(p, c, s * 0.2, s * 0.1, 0, QColor(0xf5d07a));
    // The bright centre is moved up and left by 0.04s so the glass looks lit from the upper left.
    QRadialGradient mirror(c - QPointF(s * 0.04, s * 0.04), s * 0.14);
    mirror.setColorAt(0, QColor(0xffffff));
    mirror.setColorAt(1, QColor(0x9aa7b0));
    p.setPen(QPen(QColor(0xf5d07a), s * 0.01));
    p.setBrush(mirror);
    p.drawEllipse(c, s * 0.12, s * 0.12);
}

static void paintPeachSword(QPainter &p, qreal s)
{
    p.save();
    // The sword is built about the origin and then turned 40 degrees the other way; restore()
    // undoes both steps for later drawing.
    p.translate(s / 2, s / 2);
    p.rotate(-40);
    QPolygonF blade;
    // The blade runs from its tip at -0.4s down to 0.18s and is 0.07s wide.
    blade << QPointF(-s * 0.035, -s * 0.3) << QPointF(0, -s * 0.4) << QPointF(s * 0.035, -s * 0.3)
          << QPointF(s * 0.035, s * 0.18) << QPointF(-s * 0.035, s * 0.18);
    QLinearGradient wood(-s * 0.04, 0, s * 0.04, 0);
    wood.setColorAt(0, QColor(0xb5651d));
    wood.setColorAt(0.5, QColor(0xe0a36a));
    wood.setColorAt(1, QColor(0x9c5418));
    p.setPen(QPen(QColor(0x6b3a10), s * 0.006));
    p.setBrush(wood);
    p.drawPolygon(blade);
    p.setBrush(QColor(0x6b3a10));
    // The guard spans 0.18s to 0.215s, and the grip continues to 0.355s.
    p.drawRoundedRect(QRectF(-s * 0.1, s * 0.18, s * 0.2, s * 0.035), 4, 4);
    p.setBrush(QColor(0x8b4a16));
    p.drawRect(QRectF(-s * 0.025, s * 0.215, s * 0.05, s * 0.14));
    p.setPen(QPen(QColor(0xc0392b), s * 0.012, Qt::SolidLine, Qt::RoundCap));
    // Five tassel strands hang from 0.36s to 0.46s, their ends spread 0.015s apart.
    for (int i = -2; i <= 2; ++i)
        p.drawLine(QPointF(0, s * 0.36), QPointF(i * s * 0.015, s * 0.46));
    p.restore();
}

static void paintJadePendant(QPainter &p, qreal s)
{
    // The disc's centre is lowered to 0.56s so its top at 0.26s meets the end of the cord drawn
    // from 0.08s.
    const QPointF c(s / 2, s * 0.56);
    p.setPen(QPen(QColor(0xc0392b), s * 0.012));
    p.drawLine(QPointF(s / 2, s * 0.08), QPointF(s / 2, s * 0.26));
    QRadialGradient jade(c - QPointF(s * 0.08, s * 0.08), s * 0.36);
    jade.setColorAt(0, QColor(0xbfe8c8));
    jade.setColorAt(0.6, QColor(0x4f9d6b));
    jade.setColorAt(1, QColor(0x2c6e49));
    QPainterPath disc;
    disc.addEllipse(c, s * 0.3, s * 0.3);
    // With the path's default odd-even fill, the small inner ellipse is left unfilled and becomes
    // the hole.
    disc.addEllipse(c, s * 0.09, s * 0.09);
    p.setPen(QPen(QColor(0x24593b), s * 0.006));
    p.setBrush(jade);
    p.drawPath(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 70), s * 0.008));
    // A faint white ring at 0.2s gives the stone a sheen.
    p.drawEllipse(c, s * 0.2, s * 0.2);
}

static void paintPrayerBeads(QPainter &p, qreal s)
{
    const QPointF c(s / 2, s * 0.46);
    // Beads sit on a circle of radius 0.28s. Their spacing is 2π·0.28s/18 ≈ 0.098s against a 0.09s
    // diameter, so they nearly touch.
    const int beads = 18;
    for (int i = 0; i < beads; ++i) {
        const qreal a = 2 * M_PI * i / beads;
        const QPointF at = c + QPointF(qCos(a), qSin(a)) * s * 0.28;
        QRadialGradient wood(at - QPointF(s * 0.015, s * 0.015), s * 0.05);
        wood.setColorAt(0, QColor(0xd39b61));
        wood.setColorAt(1, QColor(0x5c3317));
        p.setPen(Qt::NoPen);
        p.setBrush(wood);
        p.drawEllipse(at, s * 0.045, s * 0.045);
    }
    p.setPen(QPen(QColor(0xc0392b), s * 0.01));
    // The lowest bead's edge is at 0.46s + 0.28s + 0.045s ≈ 0.785s, so the tassel starts at 0.78s,
    // on that bead.
    for (int i = -2; i <= 2; ++i)
        p.drawLine(QPointF(s / 2, s * 0.78), QPointF(s / 2 + i * s * 0.012, s * 0.92));
}

static void paintLuopan(QPainter &p, qreal s)
{
    const QPointF c(s / 2, s / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8b1a1a));
    // A square red plate inset 0.08s, with corners rounded by 0.04s.
    p.drawRoundedRect(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84), s * 0.04, s * 0.04);
    QRadialGradient gold(c, s * 0.38);
    gold.setColorAt(0, QColor(0xfff1c1));
    gold.setColorAt(1, QColor(0xc99a3a));
    p.setBrush(gold);
    p.drawEllipse(c, s * 0.38, s * 0.38);
    p.setPen(QPen(QColor(0x5a3d0c), s * 0.004));
    p.setBrush(Qt::NoBrush);
    // Five rings at 0.07s, 0.14s, up to 0.35s.
    for (int ring = 1; ring <= 5; ++ring)
        p.drawEllipse(c, s * 0.07 * ring, s * 0.07 * ring);
    // There are 64 ticks starting at 0.28s. Each one where i % 8 is 0 (i = 0, 8, …, 56) reaches
    // 0.36s; the rest stop at 0.32s.
    for (int i = 0; i < 64; ++i) {
        const qreal a = 2 * M_PI * i / 64;
        const QPointF dir(qCos(a), qSin(a));
        p.drawLine(c + dir * s * 0.28, c + dir * s * (i % 8 ? 0.32 : 0.36));
    }
    // The needle has a red half pointing up and a dark half pointing down, each 0.13s long.
    p.setPen(QPen(QColor(0xc0392b), s * 0.012, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -s * 0.13));
    p.setPen(QPen(QColor(0x1f2d3d), s * 0.012, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, s * 0.13));
}

static void paintCalabash(QPainter &p, qreal s)
{
    // Two bulbs joined by a narrow waist.
    QPainterPath gourd;
    // The outline starts at the top of the neck and runs down the right side to the waist at
    // 0.57s. It goes round the lower bulb to the bottom at 0.9s, then back up the left side to
    // 0.43s and the top.
    gourd.moveTo(s * 0.5, s * 0.22);
    gourd.cubicTo(s * 0.62, s * 0.22, s * 0.66, s * 0.36, s * 0.57, s * 0.45);
    gourd.cubicTo(s * 0.8, s * 0.5, s * 0.8, s * 0.9, s * 0.5, s * 0.9);
    gourd.cubicTo(s * 0.2, s * 0.9, s * 0.2, s * 0.5, s * 0.43, s * 0.45);
    gourd.cubicTo(s * 0.34, s * 0.36, s * 0.38, s * 0.22, s * 0.5, s * 0.22);
    QLinearGradient skin(s * 0.3, 0, s * 0.7, 0);
    skin.setColorAt(0, QColor(0xc98b2b));
    skin.setColorAt(0.45, QColor(0xf0c060));
    skin.setColorAt(1, QColor(0x9a6418));
    p.setPen(QPen(QColor(0x7a4a10), s * 0.006));
    p.setBrush(skin);
    p.drawPath(gourd);
    p.setPen(QPen(QColor(0x5b3a14), s * 0.02, Qt::SolidLine, Qt::RoundCap));
    // The stem rises from the neck to 0.13s.
    p.drawLine(QPointF(s / 2, s * 0.22), QPointF(s * 0.53, s * 0.13));
    p.setPen(QPen(QColor(0xc0392b), s * 0.022, Qt::SolidLine, Qt::RoundCap));
    // A red cord is tied across the waist, with two ends hanging down to about 0.58s.
    p.drawLine(QPointF(s * 0.44, s * 0.455), QPointF(s * 0.56, s * 0.455));
    p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.46, s * 0.58));
    p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.55, s * 0.57));
}

void paintProduct(QPainter &painter, const QSize &size, Product kind)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The ground's radius is 0.7 of the width, so the corners of a square picture reach the outer
    // colour.
    QRadialGradient ground(size.width() / 2.0, size.height() / 2.0, size.width() * 0.7);
    ground.setColorAt(0, QColor(0xfbf4e6));
    ground.setColorAt(1, QColor(0xe6d3b0));
    painter.fillRect(QRect(QPoint(0, 0), size), ground);
    // The shorter side sets the scale. On a non-square image the object lies in the top-left
    // square, not the centre.
    const qreal s = qMin(size.width(), size.height());
    switch (kind) {
    case Product::Incense:
        paintIncense(painter, s);
        break;
    case Product::Talisman:
        paintTalisman(painter, s);
        break;
    case Product::BaguaMirror:
        paintBaguaMirror(painter, s);
        break;
    case Product::PeachSword:
        paintPeachSword(painter, s);
        break;
    case Product::JadePendant:
        paintJadePendant(painter, s);
        break;
    case Product::PrayerBeads:
        paintPrayerBeads(painter, s);
        break;
    case Product::Luopan:
        paintLuopan(painter, s);
        break;
    case Product::Calabash:
        paintCalabash(painter, s);
        break;
    }
}

} // namespace MediaArt
