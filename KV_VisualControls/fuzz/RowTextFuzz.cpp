// Turns arbitrary values into the list's row text. Each cell must read as the value's own
// text (as CStr writes it) with its tabs as spaces, so that the row keeps one cell per
// value whatever the values hold; a date outside the calendar's range is an empty cell. A
// crash, a sanitizer report or a trap is a finding.
//
// Input: a sequence of values, each a type byte and its payload: 0 Null, 1 Empty,
// 2 a 16-bit and 3 a 32-bit whole number, 4 a float, 5 a double, 6 a date (an OLE date
// as 8 bytes), 7 a boolean, anything else a text of (length byte) UTF-8 bytes.

#include <RowTextBuilder.h>

#include <OleDate.h>
#include <Variant.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstring>

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}

    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    template <class T> T raw()
    {
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    QString text()
    {
        const size_t length = byte();
        const size_t start = m_pos;
        m_pos = std::min(m_size, m_pos + length);
        return QString::fromUtf8(reinterpret_cast<const char*>(m_data + start),
                                 qsizetype(m_pos - start));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

kv::Variant value(Input& in)
{
    switch (in.byte()) {
    case 0:
        return kv::Variant::null();
    case 1:
        return kv::Variant();
    case 2:
        return kv::Variant(in.raw<std::int16_t>());
    case 3:
        return kv::Variant(in.raw<std::int32_t>());
    case 4:
        return kv::Variant(in.raw<float>());
    case 5:
        return kv::Variant(in.raw<double>());
    case 6:
        return kv::Variant::fromDate(in.raw<double>());
    case 7:
        return kv::Variant(bool(in.byte() % 2));
    default:
        return kv::Variant(in.text());
    }
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One builder for many rows, as for one load of the list.
    static kv::detail::RowTextBuilder builder;
    Input in(data, size);
    QByteArray row;
    int cells = 0;
    while (!in.atEnd()) {
        const kv::Variant cell = value(in);
        const qsizetype start = row.size();
        builder.appendCell(row, cell);
        QString expected = cell.isNull() ? QString() : cell.toString();
        expected.replace(QLatin1Char('\t'), QLatin1Char(' '));
        check(QString::fromUtf8(row.mid(start)) == expected);
        // A date with no day in the calendar's range has no text.
        if (cell.type() == kv::Variant::Type::Date && !kv::fromOleDate(cell.toDate()).isValid())
            check(row.size() == start);
        row += '\t';
        ++cells;
    }
    check(row.count('\t') == cells);
    return 0;
}
