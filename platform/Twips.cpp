/*
 * Converts twips to pixels and back using the primary screen's logical DPI, which is read on every
 * call. When no GUI application exists, it falls back to 96 DPI.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace kv {

namespace {

constexpr double TwipsPerInch = 1440.0;

const QScreen* primaryScreen()
{
    // A console program or a test without a GUI application fails this cast and gets the 96 DPI
    // fallback.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::primaryScreen();
}

double dpiX()
{
    const QScreen* screen = primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double dpiY()
{
    const QScreen* screen = primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

int twipsToPixelsX(double twips)
{
    // At 96 DPI, 1440 twips give 96 pixels. Results round to the nearest pixel, so 7 twips give
    // round(0.467) = 0.
    return int(std::lround(twips * dpiX() / TwipsPerInch));
}

int twipsToPixelsY(double twips)
{
    return int(std::lround(twips * dpiY() / TwipsPerInch));
}

double pixelsToTwipsX(int pixels)
{
    // Not rounded: at 96 DPI, one pixel gives 15 twips.
    return pixels * TwipsPerInch / dpiX();
}

double pixelsToTwipsY(int pixels)
{
    return pixels * TwipsPerInch / dpiY();
}

} // namespace kv
