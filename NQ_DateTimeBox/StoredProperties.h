#pragma once

#include <QByteArray>
#include <QFont>

namespace kv::detail {

/// The stored properties of a date/time box in the order of their stream.
struct StoredProperties
{
    static constexpr quint32 Version = 0x0300;

    qint32 extentX = 0; // HIMETRIC
    qint32 extentY = 0;
    qint32 alignment = 0;
    qint32 borderStyle = 0;
    QByteArray dateDelimiter; // single-byte text, at most 9 bytes
    bool enabled = true;
    bool isNull = true;
    bool locked = false;
    qint32 mode = 0;
    QByteArray timeDelimiter;
    double value = 0.0;
    quint32 backColor = 0;
    QFont font;
    quint32 foreColor = 0;

    /// Little-endian: version, eleven raw entries, then the colours and the font as
    /// self-describing values (16-bit variant type first).
    QByteArray toStream() const;
    /// Raises a kv::Error naming the first entry that is missing or out of range.
    static StoredProperties fromStream(const QByteArray& stream);
};

} // namespace kv::detail
