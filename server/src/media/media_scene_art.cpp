/*
 * Paints the scenes for the wallpapers and video frames. paintScene lays down a palette
 * background, then one motif chosen by design.motif, then a seal in the lower right corner. phase
 * drives the motion between frames: the glow, cloud drift, star twinkle, Dipper turn, taiji turn,
 * breathing rings and the written word's reveal. Every random layout is seeded from a hash of
 * design.filePath, so the frames of one design keep the same peaks, clouds and stars, and only
 * their motion changes. animated draws the clouds from cached sprites and lets the calligraphy
 * word appear stroke by stroke; still pictures draw the clouds directly and show the word whole.
 */
#include "media/media_art.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtMath>

// The scenes of the wallpapers and video frames.
namespace MediaArt {

using MediaSeed::Motif;

static void paintBackground(QPainter &painter, const QSize &size, const Colors &c, double phase)
{
    // The gradient ends at (0.3w, h), so it runs mostly downward with a slight slant.
    QLinearGradient gradient(0, 0, size.width() * 0.3, size.height());
    gradient.setColorAt(0, c.top);
    gradient.setColorAt(1, c.bottom);
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);

    const qreal side = qMax(size.width(), size.height());
    // As phase goes from 0 to 1, the glow's centre slides from 0.7w to 0.6w. Its radius is 0.6 of
    // the longer side, and it fades from alpha 0.35 to nothing.
    QRadialGradient glow(QPointF(size.width() * (0.7 - 0.1 * phase), size.height() * 0.25), side * 0.6);
    QColor inner = c.glow;
    inner.setAlphaF(0.35);
    QColor outer = c.glow;
    outer.setAlphaF(0);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    painter.fillRect(QRect(QPoint(0, 0), size), glow);
}

static void paintMist(QPainter &painter, const QSize &size, qreal y, qreal height, const QColor &colour,
                      double drift)
{
    // The band is clear at both edges and reaches alpha 0.28 on the line y.
    QLinearGradient band(0, y - height / 2, 0, y + height / 2);
    QColor clear = colour;
    clear.setAlphaF(0);
    QColor mid = colour;
    mid.setAlphaF(0.28);
    band.setColorAt(0, clear);
    band.setColorAt(0.5, mid);
    band.setColorAt(1, clear);
    const qreal w = size.width();
    // The band is 1.4w wide and starts at -0.2w. A drift of 0 to 1 moves its start from -0.2w to
    // 0, so it always covers the full width.
    painter.fillRect(QRectF(-w * 0.2 + drift * w * 0.2, y - height / 2, w * 1.4, height), band);
}

static void paintMistBlobs(QPainter &painter, const QSize &size, qreal y, double phase,
                           QRandomGenerator &random)
{
    const qreal w = size.width();
    const qreal h = size.height();
    for (int i = 0; i < 4; ++i) {
        // Each blob draws three values from the generator shared with paintMountains. Changing the
        // blob count or the draw order reshuffles every later ridge.
        const qreal rx = w * (0.25 + 0.3 * random.generateDouble());
        const qreal ry = h * (0.025 + 0.03 * random.generateDouble());
        // Even and odd blobs drift in opposite directions, by up to 0.3w at phase 1.
        const qreal x = w * (random.generateDouble() * 1.2 - 0.1) + (i % 2 ? 1 : -1) * phase * w * 0.3;
        QRadialGradient blob(QPointF(x, y), rx);
        blob.setColorAt(0, QColor(255, 255, 255, 90));
        blob.setColorAt(1, QColor(255, 255, 255, 0));
        painter.save();
        // Scaling about the blob's centre squashes the circle and its gradient together into an
        // ellipse rx wide and ry tall.
        painter.translate(x, y);
        painter.scale(1, ry / rx);
        painter.translate(-x, -y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blob);
        painter.drawEllipse(QPointF(x, y), rx, rx);
        painter.restore();
    }
}

static void paintMountains(QPainter &painter, const QSize &size, const Colors &c, double phase, quint32 seed)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // The sun, or the moon on dark palettes.
    painter.setPen(Qt::NoPen);
    // Light palettes get a red sun. Dark palettes use the accent colour as a moon.
    QColor disc = isLight(c) ? QColor(0xc0392b) : c.accent;
    disc.setAlphaF(0.85);
    painter.setBrush(disc);
    painter.drawEllipse(QPointF(w * 0.72, h * 0.2), qMin(w, h) * 0.07, qMin(w, h) * 0.07);

    QRandomGenerator random(seed);
    const int layers = 4;
    for (int layer = 0; layer < layers; ++layer) {
        // Far ridges are pale and high, near ones dark and low, as in ink-wash painting.
        const qreal base = h * (0.58 + layer * 0.12);
        const qreal far = 1.0 - qreal(layer) / (layers - 1);
        const QColor shade =
            QColor::fromRgbF(c.ink.redF() * (1 - far * 0.55) + c.bottom.redF() * far * 0.55,
                             c.ink.greenF() * (1 - far * 0.55) + c.bottom.greenF() * far * 0.55,
                             c.ink.blueF() * (1 - far * 0.55) + c.bottom.blueF() * far * 0.55);
        // Layers hold 3 to 6 peaks. The loop adds one peak beyond each side edge so jittered
        // ridges still cover the corners.
        const int peaks = 3 + layer;
        const qreal slot = w / peaks;
        for (int i = -1; i <= peaks; ++i) {
            // Each peak moves up to 0.3 of a slot either way from its slot's centre.
            const qreal x = slot * (i + 0.5 + (random.generateDouble() - 0.5) * 0.6);
            // Heights range from 0.12h to 0.32h and shrink by 12% for each nearer layer.
            const qreal height = h * (0.12 + 0.2 * random.generateDouble()) * (1.0 - layer * 0.12);
            const qreal half = slot * (0.55 + 0.35 * random.generateDouble());
            const qreal lean = (random.generateDouble() - 0.5) * half * 0.4;
            QPainterPath peak;
            // Each peak's foot reaches 0.2h below its base, so it overlaps the layer in front. For
            // the nearest layer it runs off the bottom of the image.
            peak.moveTo(x - half, base + h * 0.2);
            peak.lineTo(x - half, base);
            peak.cubicTo(x - half * 0.35, base - height * 0.35, x - half * 0.2 + lean, base - height,
                         x + lean, base - height);
            peak.cubicTo(x + half * 0.2 + lean, base - height, x + half * 0.35, base - height * 0.35,
                         x + half, base);
            peak.lineTo(x + half, base + h * 0.2);
            peak.closeSubpath();
            QLinearGradient wash(0, base - height, 0, base + h * 0.06);
            wash.setColorAt(0, shade);
            QColor foot = shade.lighter(135);
            // The nearest layer's foot is opaque. The others stay at 0.85 so the layer behind
            // shows through faintly.
            foot.setAlphaF(layer == layers - 1 ? 1.0 : 0.85);
            wash.setColorAt(1, foot);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawPath(peak);
        }
        // Mist sits just below each ridge's base, and neighbouring layers drift it in opposite
        // directions.
        paintMistBlobs(painter, size, base + h * 0.01, (layer % 2 ? phase : -phase), random);
    }
}

// A ruyi cloud, 100 units to a puff; built once, since merging the puffs is
// the costly part. Large units keep the curves smooth after flattening.
struct CloudShape
{
    QPainterPath body;
    QPainterPath curls;
};

static const CloudShape &cloudShape()
{
    // A function-local static is built once, on first use, even when two threads ask at the same
    // time. Each puff's offset and radius are in units of 100.
    static const CloudShape shape = [] {
        CloudShape made;
        const QList<QPair<QPointF, qreal>> puffs = {{{0, 0}, 1.0},      {{1.1, -0.35}, 0.8},
                                                    {{2.0, 0.05}, 0.9}, {{-1.0, 0.2}, 0.7},
                                                    {{0.8, 0.55}, 0.6}, {{2.8, 0.35}, 0.55}};
        for (const auto &[offset, r] : puffs)
            made.body.addEllipse(offset * 100, r * 100, r * 100);
        // Winding fill plus simplified() merges the overlapping circles into one outline, so the
        // stroke traces only the cloud's outer edge.
        made.body.setFillRule(Qt::WindingFill);
        made.body = made.body.simplified();
        // Curls go only on the first three puffs. Each has an outer arc of 270 degrees at 0.55 of
        // the puff radius and an inner arc of 240 degrees at half that radius.
        for (const auto &[offset, r] : puffs.mid(0, 3)) {
            const qreal rr = r * 55;
            const QPointF c = offset * 100;
            const QRectF outer(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr);
            const QRectF inner(c.x() - rr / 2, c.y() - rr / 2, rr, rr);
            made.curls.arcMoveTo(outer, 30);
            made.curls.arcTo(outer, 30, 270);
            made.curls.arcMoveTo(inner, 200);
            made.curls.arcTo(inner, 200, 240);
        }
        return made;
    }();
    return shape;
}

static void paintCloud(QPainter &painter, const QPointF &at, qreal scale, const QColor &fill,
                       const QColor &line)
{
    painter.save();
    painter.translate(at);
    // One scale unit equals one 100-unit puff. The pen's width of 8 scales too, so at scale 50 the
    // line is 4 px.
    painter.scale(scale / 100, scale / 100);
    painter.setPen(QPen(line, 8));
    painter.setBrush(fill);
    painter.drawPath(cloudShape().body);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cloudShape().curls);
    painter.restore();
}

// Video frames draw the same clouds many times: each is rendered once into a
// sprite and then only copied. Still pictures draw them directly.
static QImage cloudSprite(qreal scale, const QColor &fill, const QColor &line)
{
    // Each thread keeps its own cache, so no lock is needed. The key joins scale and both colours.
    // Past 64 entries the whole cache is dropped before the new sprite is added.
    thread_local QHash<QString, QImage> sprites;
    const QString key = QStringLiteral("%1/%2/%3").arg(scale).arg(fill.rgba()).arg(line.rgba());
    if (const auto found = sprites.constFind(key); found != sprites.constEnd())
        return *found;
    if (sprites.size() > 64)
        sprites.clear();
    // The 10-unit margin holds the half of the 8-unit pen that falls outside the outline. The
    // extra 2 px absorbs rounding.
    const QRectF bounds = cloudShape().body.boundingRect().adjusted(-10, -10, 10, 10);
    QImage sprite((bounds.size() * scale / 100).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the shape so the padded bounds' top-left lands on the sprite's corner.
    paintCloud(painter, -bounds.topLeft() * scale / 100, scale, fill, line);
    painter.end();
    sprites.insert(key, sprite);
    return sprite;
}

static void paintClouds(QPainter &painter, const QSize &size, const Colors &c, double phase, quint32 seed,
                        bool animated)
{
    QRandomGenerator random(seed);
    const qreal w = size.width();
    const qreal h = size.height();
    // A puff is 7% of the shorter side, scaled by 0.6 to 1.4 for each cloud.
    const qreal unit = qMin(w, h) * 0.07;
    QColor fill = isLight(c) ? QColor(0xffffff) : c.bottom.lighter(150);
    fill.setAlphaF(0.9);
    // The sprite's offset from the cloud's origin, in puff units. Subtracting it times scale
    // places a sprite exactly where paintCloud would draw the same cloud.
    const QPointF spriteOrigin = -cloudShape().body.boundingRect().adjusted(-10, -10, 10, 10).topLeft() / 100;
    for (int i = 0; i < 7; ++i) {
        const qreal scale = unit * (0.6 + random.generateDouble() * 0.8);
        const qreal x = w * random.generateDouble() + (i % 2 ? 1 : -1) * phase * w * 0.25;
        // Rows step evenly from 0.1h to about 0.79h, one cloud per row.
        const qreal y = h * (0.1 + 0.8 * i / 7.0);
        if (animated)
            painter.drawImage(QPointF(x, y) - spriteOrigin * scale, cloudSprite(scale, fill, c.accent));
        else
            paintCloud(painter, QPointF(x, y), scale, fill, c.accent);
    }
}

static void paintStars(QPainter &painter, const QSize &size, const Colors &c, double phase, quint32 seed)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QRandomGenerator random(seed);
    painter.setPen(Qt::NoPen);
    // Each star draws four values in a fixed order: x, y, twinkle offset, radius. The phase·2 term
    // makes every star twinkle twice as phase runs from 0 to 1.
    for (int i = 0; i < 160; ++i) {
        const QPointF at(w * random.generateDouble(), h * random.generateDouble());
        const qreal twinkle = 0.5 + 0.5 * qSin((phase * 2 + random.generateDouble()) * 2 * M_PI);
        QColor star = c.accent;
        star.setAlphaF(0.25 + 0.6 * twinkle);
        painter.setBrush(star);
        const qreal r = qMin(w, h) * (0.0015 + 0.003 * random.generateDouble());
        painter.drawEllipse(at, r, r);
    }
    // The Northern Dipper, turning about the pole star.
    const QList<QPointF> dipper = {{0.78, 0.30}, {0.80, 0.42}, {0.64, 0.46}, {0.60, 0.36},
                                   {0.47, 0.33}, {0.36, 0.30}, {0.24, 0.36}};
    const QPointF pole(0.85, 0.12);
    const qreal side = qMin(w, h);
    // The Dipper's unit square is side by side in size, centred across the width, with its top at
    // 0.18h.
    const QPointF origin((w - side) / 2, h * 0.18);
    QTransform turn;
    turn.translate(pole.x(), pole.y());
    // At phase 1 the stars have turned 20 degrees about the pole. The pole star itself is placed
    // without the turn.
    turn.rotate(-20 * phase);
    turn.translate(-pole.x(), -pole.y());
    QList<QPointF> points;
    for (const QPointF &p : dipper)
        points.append(origin + turn.map(p) * side);
    QColor line = c.accent;
    line.setAlphaF(0.5);
    painter.setPen(QPen(line, side * 0.004));
    // The path draws the bowl 0-1-2-3, closes it with 0-3, then follows the handle 3-4-5-6.
    // Skipping i == 3 stops edge 3-0 from being drawn twice, which would darken the translucent
    // line.
    const int order[] = {0, 1, 2, 3, 0, 3, 4, 5, 6};
    for (int i = 0; i + 1 < 9; ++i) {
        if (i == 3)
            continue;
        painter.drawLine(points[order[i]], points[order[i + 1]]);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.glow.lighter(130));
    for (const QPointF &p : points)
        painter.drawEllipse(p, side * 0.012, side * 0.012);
    painter.setBrush(c.accent);
    painter.drawEllipse(origin + pole * side, side * 0.009, side * 0.009);
}

static void paintWord(QPainter &painter, const QSize &size, const Colors &c, const QString &word,
                      double reveal)
{
    if (!canDrawText() || word.isEmpty())
        return;
    const qreal w = size.width();
    const qreal h = size.height();
    // The word stands vertical only on a portrait image and when it has more than one character.
    const bool vertical = h > w && word.size() > 1;
    const qsizetype count = word.size();
    // For two characters on 1080×1920, vertical, cell = min(594, 1344/2) = 594.
    const qreal cell = vertical ? qMin(w * 0.55, h * 0.7 / count) : qMin(h * 0.5, w * 0.75 / count);
    const QRectF area = vertical ? QRectF((w - cell) / 2, (h - cell * count) / 2, cell, cell * count)
                                 : QRectF((w - cell * count) / 2, (h - cell) / 2, cell * count, cell);
    painter.save();
    // Brush strokes appear from the top, as a hand would write them.
    painter.setClipRect(QRectF(0, 0, w, area.top() + area.height() * qBound(0.0, reveal, 1.0) + 1));
    painter.setFont(cjkFont(int(cell * 0.86)));
    const QColor inkColour = isLight(c) ? c.ink : c.accent;
    // A darker shadow on dark palettes, offset by 3% of a cell.
    QColor shadow = isLight(c) ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 140);
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF box = vertical ? QRectF(area.left(), area.top() + i * cell, cell, cell)
                                    : QRectF(area.left() + i * cell, area.top(), cell, cell);
        painter.setPen(shadow);
        painter.drawText(box.translated(cell * 0.03, cell * 0.03), Qt::AlignCenter, word.mid(i, 1));
        painter.setPen(inkColour);
        painter.drawText(box, Qt::AlignCenter, word.mid(i, 1));
    }
    painter.restore();
}

static void paintBreath(QPainter &painter, const QSize &size, const Colors &c, double phase)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const QPointF centre(w / 2, h / 2);
    // Runs 0 → 1 → 0 over a phase cycle: 0 at phase 0 and 1 at phase 0.5.
    const qreal breath = 0.5 - 0.5 * qCos(phase * 2 * M_PI);
    const qreal base = qMin(w, h) * 0.18;
    // The largest ring is drawn first so smaller ones layer over it. Alpha goes from 0.10 on the
    // outermost ring to 0.28 on the innermost.
    for (int ring = 4; ring >= 1; --ring) {
        QColor colour = c.glow;
        colour.setAlphaF(0.10 + 0.06 * (4 - ring));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Ring r's radius is base·(1 + r·k), where k swells from 0.25 to 0.6 with the breath.
        const qreal r = base * (1 + ring * (0.25 + 0.35 * breath));
        painter.drawEllipse(centre, r, r);
    }
    paintTaiji(painter, centre, base, phase * 90, c.accent, c.ink, c.accent);
    if (canDrawText()) {
        painter.setFont(cjkFont(int(qMin(w, h) * 0.12)));
        painter.setPen(c.accent);
        // The first half of the phase shows one character and the second half the other, changing
        // when the rings are widest.
        painter.drawText(QRectF(0, h * 0.08, w, h * 0.15), Qt::AlignCenter,
                         phase < 0.5 ? QStringLiteral("吸") : QStringLiteral("呼"));
    }
}

void paintScene(QPainter &painter, const QSize &size, const MediaSeed::Content &design, double phase,
                bool animated)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Colors c = colors(design.palette);
    paintBackground(painter, size, c, phase);
    const qreal w = size.width();
    const qreal h = size.height();
    const QPointF centre(w / 2, h / 2);
    const qreal side = qMin(w, h);
    // The same hash seeds every random layout, so all frames of a design share one arrangement.
    const quint32 seed = quint32(qHash(design.filePath));
    const bool light = isLight(c);

    switch (design.motif) {
    case Motif::Taiji:
        paintClouds(painter, size, c, phase, seed, animated);
        paintTaiji(painter, centre, side * 0.3, phase * 360, light ? QColor(0xfdfaf2) : c.accent, c.ink,
                   c.accent);
        break;
    case Motif::Bagua:
        paintTrigramRing(painter, centre, side * 0.24, side * 0.12, phase * 45, c.accent);
        paintTaiji(painter, centre, side * 0.15, -phase * 180, c.accent, c.ink, c.accent);
        break;
    case Motif::Mountains:
        paintMountains(painter, size, c, phase, seed);
        break;
    case Motif::Clouds:
        // The diagram hangs behind the clouds like a moon.
        paintTaiji(painter, QPointF(w / 2, h * 0.42), side * 0.13, phase * 360,
                   light ? QColor(0xfdfaf2) : c.accent, c.ink, c.accent);
        paintClouds(painter, size, c, phase, seed, animated);
        break;
    case Motif::Calligraphy:
        paintMist(painter, size, h * 0.8, h * 0.25, c.glow, phase);
        // Only animated frames reveal the word gradually; still pictures show it whole.
        paintWord(painter, size, c, design.word, animated ? phase * 1.4 : 1.0);
        break;
    case Motif::Stars:
        paintStars(painter, size, c, phase, seed);
        // Over the stars the word is always shown whole.
        paintWord(painter, size, c, design.word, 1.0);
        break;
    case Motif::Breath:
        paintBreath(painter, size, c, phase);
        break;
    }
    // The seal is 9% of the shorter side, set 0.6 of its size in from the right edge and 0.8 up
    // from the bottom.
    const qreal seal = side * 0.09;
    paintSeal(painter, QRectF(w - seal * 1.6, h - seal * 1.8, seal, seal), QStringLiteral("道"));
}

} // namespace MediaArt
