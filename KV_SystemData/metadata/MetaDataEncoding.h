#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv::detail {

/// How the bytes of a metadata file become the UTF-8 text the parser reads, and back.
///
/// A byte-order mark (or the first characters of a UTF-16 or UTF-32 file) decides first;
/// otherwise the encoding declared in the XML declaration, any name iconv knows
/// ("windows-1251", "KOI8-R", ...); a file that declares none is UTF-8. Bytes that are not
/// valid in that encoding are refused, never guessed at.
class MetaDataEncoding
{
public:
    struct Encoding
    {
        /// The byte-order mark the file starts with, if any.
        QByteArray bom;
        /// The iconv name of the encoding.
        QByteArray name = "UTF-8";
    };

    struct Decoded
    {
        Encoding encoding;
        /// The text without a byte-order mark; nothing when the bytes cannot be read.
        std::optional<QByteArray> utf8;
        /// Why the bytes cannot be read.
        QString problem;
    };

    /// asciiPrefix: how many of the first bytes the caller already found to be ASCII (the
    /// reader checks them as they arrive, while they are still in the cache).
    static Decoded decode(const QByteArray& bytes, qsizetype asciiPrefix = 0);
    /// utf8 written in encoding, byte-order mark first; nothing when a character cannot
    /// be written in it.
    static std::optional<QByteArray> encode(const QByteArray& utf8, const Encoding& encoding);

private:
    static Encoding detect(const QByteArray& bytes);
};

} // namespace kv::detail
