/*
 * Writes and reads the calculator's stored properties as one little-endian QDataStream with
 * doubles in double precision. Save writes the version, the fixed-size entries, then two fonts and
 * two colours, each led by a 16-bit variant type; Load reads the same entries in the same order,
 * so the two must change together. Every read is checked at once, and a short stream or a wrong
 * version, type, class identifier or font size throws an Error naming the entry.
 */
#include "CalculatorStream.h"

#include <Error.h>
#include <ErrorTrap.h>
#include <Windows1251.h>

#include <QDataStream>
#include <QIODevice>

#include <array>

namespace kv {

namespace {

// Fonts are written as VT_DISPATCH and read as VT_DISPATCH or VT_UNKNOWN; colours are written as
// VT_UI4 and read as VT_I4 or VT_UI4.
constexpr quint16 VT_I4 = 3;
constexpr quint16 VT_DISPATCH = 9;
constexpr quint16 VT_UNKNOWN = 13;
constexpr quint16 VT_UI4 = 19;

constexpr quint8 FontVersion = 1;
// Bits of the single flags byte; other bits are ignored on reading.
constexpr quint8 FontItalic = 0x02;
constexpr quint8 FontUnderline = 0x04;
constexpr quint8 FontStrikethrough = 0x08;
// Sizes beyond a thousand points are not a font a calculator was saved with.
constexpr quint32 MaxFontSize = 1000 * 10000;

// Class identifier of the standard OLE font, in its stored byte order.
constexpr std::array<quint8, 16> StdFontClsid = {0x03, 0x52, 0xE3, 0x0B, 0x91, 0x8F, 0xCE, 0x11,
                                                 0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51};

[[noreturn]] void refuse(const QString& what)
{
    throw Error(ErrorNumber::SystemError,
                QStringLiteral("The stored calculator properties cannot be read: ") + what);
}

// A stream that ran past its end keeps its failed status, so checking after every value names the
// first entry that was cut short.
void checkRead(const QDataStream& in, const char* entry)
{
    if (in.status() != QDataStream::Ok)
        refuse(QStringLiteral("the stream ends inside \"%1\"").arg(QLatin1String(entry)));
}

template <class T> T readRaw(QDataStream& in, const char* entry)
{
    // The zero never escapes a failed read, because checkRead throws first.
    T value{};
    in >> value;
    checkRead(in, entry);
    return value;
}

bool readBool(QDataStream& in, const char* entry)
{
    // Stored as 32 bits, 1 or 0 on writing; any nonzero value reads as true.
    return readRaw<qint32>(in, entry) != 0;
}

void writeFont(QDataStream& out, const StoredFont& font)
{
    out << VT_DISPATCH;
    for (quint8 byte : StdFontClsid)
        out << byte;
    // The name's length is written as one byte, hence the cut to 255 encoded bytes.
    const QByteArray name = toWindows1251(font.name).left(255);
    quint8 flags = 0;
    if (font.italic)
        flags |= FontItalic;
    if (font.underline)
        flags |= FontUnderline;
    if (font.strikethrough)
        flags |= FontStrikethrough;
    out << FontVersion << font.charset << flags << font.weight << font.size << quint8(name.size());
    out.writeRawData(name.constData(), int(name.size()));
}

StoredFont readFont(QDataStream& in, const char* entry, const StoredFont& fallback)
{
    const auto type = readRaw<quint16>(in, entry);
    if (type != VT_DISPATCH && type != VT_UNKNOWN)
        refuse(
            QStringLiteral("\"%1\" is not a font (type %2)").arg(QLatin1String(entry)).arg(type));
    std::array<quint8, 16> clsid{};
    for (quint8& byte : clsid)
        byte = readRaw<quint8>(in, entry);
    // Sixteen zero identifier bytes end the entry there and yield the fallback; nothing more is
    // read for it.
    if (clsid == std::array<quint8, 16>{})
        return fallback;
    if (clsid != StdFontClsid)
        refuse(
            QStringLiteral("\"%1\" holds an object that is not a font").arg(QLatin1String(entry)));
    if (readRaw<quint8>(in, entry) != FontVersion)
        refuse(QStringLiteral("\"%1\" has an unknown font version").arg(QLatin1String(entry)));
    StoredFont font;
    font.charset = readRaw<qint16>(in, entry);
    const auto flags = readRaw<quint8>(in, entry);
    font.italic = flags & FontItalic;
    font.underline = flags & FontUnderline;
    font.strikethrough = flags & FontStrikethrough;
    font.weight = readRaw<qint16>(in, entry);
    font.size = readRaw<quint32>(in, entry);
    // Sizes are in ten-thousandths of a point, so anything above zero up to 1000 points is
    // accepted.
    if (font.size == 0 || font.size > MaxFontSize)
        refuse(QStringLiteral("\"%1\" has a font size of %2")
                   .arg(QLatin1String(entry))
                   .arg(font.size));
    QByteArray name(readRaw<quint8>(in, entry), Qt::Uninitialized);
    // The returned count is compared, so a name cut short by the end of the stream is refused.
    if (in.readRawData(name.data(), int(name.size())) != name.size())
        refuse(QStringLiteral("the stream ends inside \"%1\"").arg(QLatin1String(entry)));
    font.name = fromWindows1251(name);
    return font;
}

void writeColor(QDataStream& out, quint32 color)
{
    out << VT_UI4 << color;
}

quint32 readColor(QDataStream& in, const char* entry)
{
    const auto type = readRaw<quint16>(in, entry);
    if (type != VT_I4 && type != VT_UI4)
        refuse(
            QStringLiteral("\"%1\" is not a colour (type %2)").arg(QLatin1String(entry)).arg(type));
    return readRaw<quint32>(in, entry);
}

void readExtent(QDataStream& in, CalculatorProperties& p)
{
    p.cx = readRaw<qint32>(in, "_cx");
    p.cy = readRaw<qint32>(in, "_cy");
    if (p.cx < 0 || p.cy < 0)
        refuse(QStringLiteral("the stored size %1 by %2 is negative").arg(p.cx).arg(p.cy));
}

} // namespace

QByteArray CalculatorStream::Save(const CalculatorProperties& p)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << Version << p.cx << p.cy << qint32(p.setExt ? 1 : 0) << p.value << p.borderStyle
        << p.calculatorStyle << p.decimals << p.roundPattern << qint32(p.moveable ? 1 : 0);
    writeFont(out, p.font);
    writeFont(out, p.fontButtons);
    writeColor(out, p.fontBtnColor);
    writeColor(out, p.backBtnColor);
    return bytes;
}

CalculatorProperties CalculatorStream::Load(const QByteArray& stream)
{
    // A thrown Error leaves the lambda before p is returned, so no partly read properties come
    // back.
    return trap(QStringLiteral("KV_Calculator::Load"), [&] {
        QDataStream in(stream);
        in.setByteOrder(QDataStream::LittleEndian);
        in.setFloatingPointPrecision(QDataStream::DoublePrecision);
        const auto version = readRaw<quint32>(in, "version");
        if (version != Version)
            refuse(QStringLiteral("unknown version 0x%1").arg(version, 4, 16, QLatin1Char('0')));
        CalculatorProperties p;
        readExtent(in, p);
        p.setExt = readBool(in, "m_bSetExt");
        p.value = readRaw<double>(in, "Value");
        p.borderStyle = readRaw<qint32>(in, "Calculator Border");
        p.calculatorStyle = readRaw<qint32>(in, "Calculator Style");
        p.decimals = readRaw<qint16>(in, "DecNum");
        p.roundPattern = readRaw<qint32>(in, "RoundPattern");
        p.moveable = readBool(in, "Moveable");
        // A font stored without an object takes the fresh control's default: regular for the
        // display, bold for the buttons.
        p.font = readFont(in, "Font", CalculatorProperties().font);
        p.fontButtons = readFont(in, "FontButtons", CalculatorProperties().fontButtons);
        p.fontBtnColor = readColor(in, "Btn Text color");
        p.backBtnColor = readColor(in, "Btn Back color");
        return p;
    });
}

} // namespace kv
