#pragma once

#include "platform_export.h"

#include <QByteArray>
#include <QString>

namespace kv {

/// The Cyrillic ANSI code page that checksums, the scramble and the exported functions
/// work in. Characters it cannot hold become "?".
PLATFORM_EXPORT QByteArray toWindows1251(const QString& text);
PLATFORM_EXPORT QString fromWindows1251(const QByteArray& bytes);
/// The code of one character in the code page ("?" for an unmappable one).
PLATFORM_EXPORT unsigned char windows1251Code(QChar c);

} // namespace kv
