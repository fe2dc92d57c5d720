#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// The light scramble of data-source login names and of the data-source names in the
/// value names that hold them: every character moves up by a fixed offset in the ANSI
/// code page. Settings written with another offset read back garbled.
class KV_SYSTEMDATA_EXPORT DataSourceScramble
{
public:
    static constexpr int Offset = 1;

    /// Raises the text of ErrorMessageCharacterCannotBeScrambled for a character the code
    /// page cannot hold or that would move past its end.
    static QString scramble(const QString& text);
    /// The inverse; a character below the offset (never written by scramble) stays as it is.
    static QString unscramble(const QString& text);
};

} // namespace kv
