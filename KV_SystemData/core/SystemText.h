#pragma once

#include "kv_systemdata_export.h"

#include <QString>

namespace kv {

/// User texts for places that must show something even where the metadata cannot answer
/// (before it is loaded, in the tools, in components that run without it).
class KV_SYSTEMDATA_EXPORT SystemText
{
public:
    /// The system string key; fallback when there is no metadata or no such string. Records
    /// nothing in the error collection.
    static QString get(const QString& key, const QString& fallback);
    /// text with "%1" replaced by number and each plural choice "{form|form|...}" replaced
    /// by the form the application's language takes for that number. English-like
    /// languages have two forms (one, other); Russian, Ukrainian and Belarusian three
    /// (one: 1, 21; few: 2-4, 22-24; many: 0, 5-20, 25). A choice with fewer forms than the
    /// language wants uses its last form.
    static QString withNumber(const QString& text, qint64 number);
    /// The application's language: the metadata setting "Language", else the desktop's.
    /// Records nothing, so a message being built keeps the error chain it belongs to.
    static QString language();
    /// The same for a given language ("ru", "en_GB").
    static QString withNumber(const QString& text, qint64 number, const QString& language);
};

} // namespace kv
