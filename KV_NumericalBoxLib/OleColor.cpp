#include "OleColor.h"

#include <QPalette>

namespace kv {

namespace {

QPalette::ColorRole systemColorRole(quint32 index)
{
    switch (index) {
    case 5: // window
        return QPalette::Base;
    case 7: // menu text
    case 8: // window text
        return QPalette::Text;
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlight text
        return QPalette::HighlightedText;
    case 16: // button shadow
        return QPalette::Dark;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 21: // dark 3-D shadow
        return QPalette::Shadow;
    case 22: // 3-D light
        return QPalette::Midlight;
    case 23: // tooltip text
        return QPalette::ToolTipText;
    case 24: // tooltip background
        return QPalette::ToolTipBase;
    default: // button face and the rest of the frame colours
        return QPalette::Button;
    }
}

} // namespace

QColor OleColor::toColor(quint32 oleColor, const QPalette& palette)
{
    if (oleColor & 0x80000000u)
        return palette.color(QPalette::Active, systemColorRole(oleColor & 0xFFu));
    return QColor(int(oleColor & 0xFF), int((oleColor >> 8) & 0xFF), int((oleColor >> 16) & 0xFF));
}

} // namespace kv
