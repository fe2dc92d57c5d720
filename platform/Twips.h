#pragma once

#include "platform_export.h"

namespace kv {

/// Form geometry keeps twips (1440 per inch); widgets need pixels at the screen's
/// logical resolution (15 twips per pixel at 96 DPI).
PLATFORM_EXPORT int twipsToPixelsX(double twips);
PLATFORM_EXPORT int twipsToPixelsY(double twips);
PLATFORM_EXPORT double pixelsToTwipsX(int pixels);
PLATFORM_EXPORT double pixelsToTwipsY(int pixels);

} // namespace kv
