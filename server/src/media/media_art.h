#pragma once

#include "media/media_seed.h"

#include <QColor>
#include <QPainter>
#include <QSize>

// QPainter drawings of the generated pictures and video frames.
namespace MediaArt {

struct Colors
{
    QColor top;
    QColor bottom;
    QColor accent;
    QColor ink;
    QColor glow;
};

Colors colors(MediaSeed::Palette palette);
bool isLight(const Colors &colours);

// Text needs the font database, which exists only under a QGuiApplication;
// without one the pictures are drawn without characters.
bool canDrawText();
QFont cjkFont(int pixelSize, bool bold = true);

// `phase` runs from 0 to 1 over a video; a still picture is drawn complete
// (`animated` false) at the phase given.
void paintScene(QPainter &painter, const QSize &size, const MediaSeed::Content &design, double phase,
                bool animated);
void paintProduct(QPainter &painter, const QSize &size, MediaSeed::Product kind);

// Shared pieces.
void paintTaiji(QPainter &painter, const QPointF &centre, qreal radius, qreal degrees, const QColor &yang,
                const QColor &yin, const QColor &rim);
void paintTrigramRing(QPainter &painter, const QPointF &centre, qreal innerRadius, qreal barLength,
                      qreal degrees, const QColor &colour);
void paintSeal(QPainter &painter, const QRectF &box, const QString &character);

} // namespace MediaArt
