#pragma once

#include "CalculatorProperties.h"
#include "kv_numericalboxlib_export.h"

#include <QByteArray>

namespace kv {

/// The calculator's persistence stream, little-endian: version 0x0300, extent, the
/// set-extent flag, Value, border, style, decimals, rounding pattern, Moveable, then the
/// two fonts and the two colours as self-describing values (variant type first; fonts as
/// a standard OLE font object with its class identifier).
class KV_NUMERICALBOXLIB_EXPORT CalculatorStream
{
public:
    static QByteArray Save(const CalculatorProperties& properties);
    /// Reads a whole stream; bytes after the last entry are left alone. A short or
    /// garbled stream raises an error that says what is wrong, and nothing is returned.
    static CalculatorProperties Load(const QByteArray& stream);

    static constexpr quint32 Version = 0x0300;
};

} // namespace kv
