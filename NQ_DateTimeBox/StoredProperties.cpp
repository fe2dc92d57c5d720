/*
 * Writes StoredProperties as a little-endian byte stream and reads it back with checks. fromStream
 * must read the entries in exactly the order toStream writes them. Reader wraps a QDataStream and
 * turns every short read or out-of-range value into a kv::Error through refuse, naming the first
 * bad entry. Delimiters are fixed 10-byte zero-padded fields, booleans are 32-bit integers, and
 * colours carry a 16-bit type tag. The font is a tagged object: class id, layout version,
 * character set, flags, weight, a size scaled by 10000, and a length-prefixed Windows-1251 family
 * name.
 */
#include "StoredProperties.h"

#include <Error.h>
#include <OleDate.h>
#include <Windows1251.h>

#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace kv::detail {

namespace {

// Holds up to 9 bytes of delimiter text plus at least one terminating zero.
constexpr int DelimiterBytes = 10;
// Variant type tags. The reader accepts either integer tag before a colour, and the writer always
// uses VtUI4.
constexpr quint16 VtI4 = 3;
constexpr quint16 VtDispatch = 9;
constexpr quint16 VtUI4 = 19;
// The standard font object's class and the layout version of its stream.
constexpr quint8 FontClassId[16] = {0x03, 0x52, 0xE3, 0x0B, 0x91, 0x8F, 0xCE, 0x11,
                                    0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51};
// The font's layout byte, which must match on reading, and the bits of its flags byte.
constexpr quint8 FontStreamVersion = 1;
constexpr quint8 FontItalic = 0x02;
constexpr quint8 FontUnderline = 0x04;
constexpr quint8 FontStrikeOut = 0x08;

// Declared noreturn, so callers can use it in place of a return value after a failed check.
[[noreturn]] void refuse(const QString& what)
{
    throw Error(
        ErrorNumber::SystemError,
        QStringLiteral("The stored properties of the date/time box are damaged: %1.").arg(what));
}

/// Reads the stream and says which entry it could not read.
class Reader
{
public:
    explicit Reader(const QByteArray& bytes)
        : m_stream(bytes)
    {
        // Must match the byte order that toStream sets, or every multi-byte entry reads wrongly.
        m_stream.setByteOrder(QDataStream::LittleEndian);
    }

    template <class T> T read(const char* entry)
    {
        // Value-initialised so a failed read leaves zero rather than garbage, although check
        // throws in that case anyway.
        T value{};
        m_stream >> value;
        check(entry);
        return value;
    }

    QByteArray readRaw(int size, const char* entry)
    {
        QByteArray bytes(size, '\0');
        // readRawData returns fewer bytes, or -1, when the stream runs short, and any shortfall is
        // refused.
        if (m_stream.readRawData(bytes.data(), size) != size)
            refuse(QStringLiteral("\"%1\" is missing").arg(QLatin1String(entry)));
        return bytes;
    }

    bool readBool(const char* entry)
    {
        const qint32 value = read<qint32>(entry);
        // Only 0, 1 and -1 pass; both 1 and -1 read as true.
        if (value != 0 && value != 1 && value != -1)
            refuse(QStringLiteral("\"%1\" is no Boolean").arg(QLatin1String(entry)));
        return value != 0;
    }

    QByteArray readDelimiter(const char* entry)
    {
        const QByteArray raw = readRaw(DelimiterBytes, entry);
        // Example: "." followed by nine zeros gives end 1, so the delimiter is ".". A field
        // without any zero is refused, because the writer always leaves one.
        const qsizetype end = raw.indexOf('\0');
        if (end < 0)
            refuse(QStringLiteral("\"%1\" has no end").arg(QLatin1String(entry)));
        return raw.left(end);
    }

    quint32 readColor(const char* entry)
    {
        const quint16 type = read<quint16>(entry);
        if (type != VtI4 && type != VtUI4)
            refuse(QStringLiteral("\"%1\" is no colour").arg(QLatin1String(entry)));
        // The payload is read as unsigned 32 bits whichever of the two tags came first.
        return read<quint32>(entry);
    }

    QFont readFont()
    {
        if (read<quint16>("Font") != VtDispatch)
            refuse(QStringLiteral("\"Font\" is no object"));
        const QByteArray classId = readRaw(16, "Font");
        if (classId != QByteArray(reinterpret_cast<const char*>(FontClassId), 16))
            refuse(QStringLiteral("\"Font\" is no font"));
        if (read<quint8>("Font") != FontStreamVersion)
            refuse(QStringLiteral("\"Font\" has an unknown layout"));
        read<qint16>("Font"); // character set: Qt picks the script from the text
        const quint8 flags = read<quint8>("Font");
        const qint16 weight = read<qint16>("Font");
        // Ten-thousandths of a point: 8.5 pt is stored as 85000.
        const quint32 size = read<quint32>("Font");
        const quint8 nameLength = read<quint8>("Font");
        const QByteArray name = readRaw(nameLength, "Font");
        // Bounds: weight 0..1000, and a size above zero and no more than 16384 points (163,840,000
        // units).
        if (weight < 0 || weight > 1000 || size == 0 || size > 16384 * 10000u)
            refuse(QStringLiteral("\"Font\" has an impossible size or weight"));
        QFont font(fromWindows1251(name));
        font.setPointSizeF(size / 10000.0);
        // The bound lifts a stored weight of 0 to 1.
        font.setWeight(QFont::Weight(qBound(1, int(weight), 1000)));
        font.setItalic(flags & FontItalic);
        font.setUnderline(flags & FontUnderline);
        font.setStrikeOut(flags & FontStrikeOut);
        return font;
    }

private:
    // QDataStream records a short read in its status and fails every later read, so checking after
    // each entry names the first one that was missing.
    void check(const char* entry)
    {
        if (m_stream.status() != QDataStream::Ok)
            refuse(QStringLiteral("\"%1\" is missing").arg(QLatin1String(entry)));
    }

    QDataStream m_stream;
};

QByteArray delimiterField(const QByteArray& delimiter)
{
    // Example: "abcdefghijk" becomes "abcdefghi" plus one zero, and "." becomes "." plus nine
    // zeros. The field therefore always holds a terminator that readDelimiter can find.
    QByteArray field = delimiter.left(DelimiterBytes - 1);
    field.resize(DelimiterBytes, '\0');
    return field;
}

void writeFont(QDataStream& out, const QFont& font)
{
    out << VtDispatch;
    out.writeRawData(reinterpret_cast<const char*>(FontClassId), 16);
    // The name is cut to 255 bytes because its length is stored in a single byte.
    const QByteArray name = toWindows1251(font.family()).left(255);
    quint8 flags = 0;
    if (font.italic())
        flags |= FontItalic;
    if (font.underline())
        flags |= FontUnderline;
    if (font.strikeOut())
        flags |= FontStrikeOut;
    // Fonts sized in pixels report a negative point size. Falling back to 8 points keeps the
    // stored size above zero, which readFont requires.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 8.0;
    // The order here must mirror readFont: layout byte, character set (written as 0 and skipped on
    // reading), flags, weight, size and name length.
    out << FontStreamVersion << qint16(0) << flags << qint16(font.weight())
        << quint32(std::lround(points * 10000)) << quint8(name.size());
    out.writeRawData(name.constData(), int(name.size()));
}

} // namespace

QByteArray StoredProperties::toStream() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Values are written as 8-byte doubles, the same width that Reader reads with a
    // default-configured QDataStream.
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // This order is the stream contract that fromStream reads back field by field. Reordering or
    // inserting an entry breaks the reading of existing streams.
    out << Version << extentX << extentY << alignment << borderStyle;
    out.writeRawData(delimiterField(dateDelimiter).constData(), DelimiterBytes);
    // Booleans are written as 32-bit 0 or 1, which readBool accepts.
    out << qint32(enabled) << qint32(isNull) << qint32(locked) << mode;
    out.writeRawData(delimiterField(timeDelimiter).constData(), DelimiterBytes);
    out << value << VtUI4 << backColor;
    writeFont(out, font);
    out << VtUI4 << foreColor;
    return bytes;
}

StoredProperties StoredProperties::fromStream(const QByteArray& stream)
{
    Reader in(stream);
    StoredProperties p;
    // The version is checked first, so an unknown layout is refused before any other entry is
    // read.
    if (in.read<quint32>("version") != Version)
        refuse(QStringLiteral("unknown version"));
    p.extentX = in.read<qint32>("_cx");
    p.extentY = in.read<qint32>("_cy");
    // A zero extent is allowed; only negative extents are refused.
    if (p.extentX < 0 || p.extentY < 0)
        refuse(QStringLiteral("negative extent"));
    p.alignment = in.read<qint32>("Alignment");
    p.borderStyle = in.read<qint32>("BorderStyle");
    p.dateDelimiter = in.readDelimiter("DateDelimiter");
    p.enabled = in.readBool("Enabeld");
    p.isNull = in.readBool("m_bIsNull");
    p.locked = in.readBool("Locked");
    p.mode = in.read<qint32>("Mode");
    p.timeDelimiter = in.readDelimiter("TimeDelimiter");
    p.value = in.read<double>("Value");
    // The isfinite test comes first, because a NaN compares false against both limits and would
    // otherwise pass the range check.
    if (!std::isfinite(p.value) || p.value < MinOleDate || p.value > MaxOleDate)
        refuse(QStringLiteral("\"Value\" is no date"));
    p.backColor = in.readColor("BackColor");
    // readFont names every failure "Font" itself.
    p.font = in.readFont();
    p.foreColor = in.readColor("ForeColor");
    return p;
}

} // namespace kv::detail
