#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv::crypto {

/// Base64 as the original platform wrote it (lines of 64 characters ending in CR LF);
/// reading accepts any line breaks and an optional PEM armour.
class Base64Text
{
public:
    static QString encode(const QByteArray& bytes);
    /// nullopt when the text is not Base64.
    static std::optional<QByteArray> decode(const QString& text);
};

} // namespace kv::crypto
