#pragma once

#include <QColor>

class QPalette;

namespace kv {

/// OLE colours: 0x00BBGGRR, or with the high bit set the system colour whose index is the
/// low byte, taken from the palette.
class OleColor
{
public:
    static QColor toColor(quint32 oleColor, const QPalette& palette);
};

} // namespace kv
