#pragma once

#include <QString>
#include <QStringList>

namespace kv::testing {

/// Texts that break statements, patterns or encodings built by pasting: quotes, bracket
/// ends, statement and comment starts, LIKE wildcards, control characters (no NUL),
/// 4-byte UTF-8, Cyrillic in both cases and a 4,000-character text. Every one must be
/// stored and read back as it is, or refused with a clear message.
inline QStringList hostileStrings()
{
    return {
        QStringLiteral("O'Brien"),
        QStringLiteral("''"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("a]b]]"),
        QStringLiteral("[x]"),
        QStringLiteral("1; DROP TABLE UserInfo; --"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("-- comment"),
        QStringLiteral("/* open"),
        QStringLiteral("*/"),
        QStringLiteral("100%"),
        QStringLiteral("a_b"),
        QStringLiteral("?"),
        QStringLiteral("@Name @@List $1"),
        QStringLiteral("tab\there\x01\x1f\x7f"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"),
        QString::fromUtf8("\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 "
                          "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x81\xD1\x91"),
        QString(4000, QChar(u'\x0416')),
    };
}

} // namespace kv::testing
