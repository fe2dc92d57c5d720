#pragma once

#include <QByteArray>

#include <optional>

namespace kv {

/// Dates as the engines exchange them in text: "yyyy-MM-dd HH:mm:ss" in local time (the
/// time and its fraction optional, "T" accepted between date and time), and their OLE
/// date values.
class SqlDateText
{
public:
    struct Parsed
    {
        int year = 0;
        int month = 0;
        int day = 0;
        int msecs = 0;
        /// Days since 30 December 1899.
        qint64 days() const;
        /// 0 for Sunday to 6 for Saturday.
        int dayOfWeek() const;
    };
    /// Reads UTF-8 text; anything after the seconds' fraction (a zone offset) is ignored.
    static std::optional<Parsed> parse(const char* text, qsizetype length);
    /// The OLE date of a local date and time, rounded to whole seconds.
    static double toOleDate(const Parsed& value);
    static std::optional<double> parseOleDate(const char* text, qsizetype length);
    /// The text of an OLE date; nothing outside 1 January 100 to 31 December 9999.
    static std::optional<QByteArray> fromOleDate(double oleDate);
    /// The current local time.
    static QByteArray now();
};

} // namespace kv
