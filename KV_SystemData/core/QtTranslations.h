#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// Qt's own texts (the standard buttons OK, Cancel, Yes, No and the standard dialogs) in
/// the language of the application's localisation.
class KV_SYSTEMDATA_EXPORT QtTranslations
{
public:
    /// The metadata setting "Language" ("ru", "de_CH", ...), else the system locale's
    /// language.
    static QString ApplicationLanguage();
    /// Loads Qt's translation of language from Qt's translations folder in place of the one
    /// loaded before; false when Qt has none for it (Qt's English texts come back).
    static bool Install(const QString& language);
};

} // namespace kv
