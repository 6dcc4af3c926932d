/*
 * Computes tonal palette colours. A seed is converted from sRGB through CIE XYZ to L*C*h, and a
 * colour is built back from the requested tone as L*, the seed's hue plus a shift, and at most the
 * requested chroma. When that chroma falls outside sRGB, a bisection lowers it so the tone stays
 * exact. tone() maps each palette to its hue shift and chroma.
 */
#include "main/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace {

// sRGB transfer curve and its inverse, converting between encoded and linear channel values.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

constexpr double Xn = 0.95047, Yn = 1.0, Zn = 1.08883;

// CIE L*a*b* companding: cube root above the 216/24389 threshold, linear segment below it.
double f(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double finv(double t) { return t * t * t > 216.0 / 24389.0 ? t * t * t : (116.0 * t - 16.0) / (24389.0 / 27.0); }

struct Lch
{
    double l, c, h;
};

Lch toLch(const QColor &color)
{
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    const double fx = f(x / Xn), fy = f(y / Yn), fz = f(z / Zn);
    const double L = 116.0 * fy - 16.0, A = 500.0 * (fx - fy), B = 200.0 * (fy - fz);
    // Hue is in radians from atan2, so toneOf converts its degree shift before adding it.
    return {L, std::hypot(A, B), std::atan2(B, A)};
}

// Linear RGB of an L*C*h colour; false when it lies outside sRGB.
bool fromLch(double L, double C, double h, double rgb[3])
{
    const double A = C * std::cos(h), B = C * std::sin(h);
    const double fy = (L + 16.0) / 116.0, fx = fy + A / 500.0, fz = fy - B / 200.0;
    const double x = Xn * finv(fx), y = Yn * finv(fy), z = Zn * finv(fz);
    rgb[0] = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    rgb[1] = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    rgb[2] = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    constexpr double eps = 1e-4;
    // A small tolerance lets values that round just past 0 or 1 count as in gamut.
    return std::all_of(rgb, rgb + 3, [](double v) { return v >= -eps && v <= 1.0 + eps; });
}

} // namespace

QColor TonalPalette::toneOf(const QColor &seedColor, double hueShift, double chroma, double tone)
{
    if (tone <= 0)
        return QColor(0, 0, 0);
    if (tone >= 100)
        return QColor(255, 255, 255);
    const Lch s = toLch(seedColor);
    const double h = s.h + hueShift * M_PI / 180.0;
    double rgb[3];
    // Lower the chroma until the colour fits sRGB; the tone stays exact.
    double lo = 0, hi = chroma;
    if (!fromLch(tone, hi, h, rgb)) {
        // Chroma 0 is grey and fits, so lo always fits; 30 halvings narrow a chroma of 48 to
        // within about 4.5e-8.
        for (int i = 0; i < 30; ++i) {
            const double mid = (lo + hi) / 2;
            if (fromLch(tone, mid, h, rgb))
                lo = mid;
            else
                hi = mid;
        }
        // Recomputes rgb at lo, since the last probe may have left an out-of-gamut result.
        fromLch(tone, lo, h, rgb);
    }
    auto channel = [](double v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(rgb[0])), float(channel(rgb[1])), float(channel(rgb[2])));
}

QColor TonalPalette::tone(int palette, int t) const
{
    const double seedChroma = toLch(seed()).c;
    switch (Palette(palette)) {
    case Primary:
        // Primary keeps at least chroma 48, or the seed's own chroma when that is higher; Tertiary
        // alone shifts the hue, by 60 degrees.
        return toneOf(seed(), 0, std::max(48.0, seedChroma), t);
    case Secondary:
        return toneOf(seed(), 0, 16, t);
    case Tertiary:
        return toneOf(seed(), 60, 24, t);
    case Neutral:
        return toneOf(seed(), 0, 4, t);
    case NeutralVariant:
        return toneOf(seed(), 0, 8, t);
    case Error:
        return toneOf(QColor(0xB3, 0x26, 0x1E), 0, 84, t);
    }
    // An index outside the enum falls back to the seed's own chroma.
    return toneOf(seed(), 0, seedChroma, t);
}
