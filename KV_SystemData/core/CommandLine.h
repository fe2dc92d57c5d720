#pragma once

#include "kv_systemdata_export.h"

#include <QString>

#include <memory>

namespace kv {

class CollectionW;

/// The program's command line: "$"-separated arguments "Name=Value"; an argument without
/// "=" is kept under the name "Default".
class KV_SYSTEMDATA_EXPORT CommandLine
{
public:
    /// The arguments as String values keyed by name (compared without case). Empty pieces
    /// are skipped; the value is what follows the first "=", an "=" directly after it
    /// being dropped. A repeated name raises the duplicate-key error of CollectionW.
    static std::shared_ptr<CollectionW> parse(const QString& text);
    /// True for the start by the component system ("-Embedding", blanks around allowed).
    static bool isEmbedding(const QString& text);
};

} // namespace kv
