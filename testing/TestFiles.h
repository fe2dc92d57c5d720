#pragma once

#include <QString>

namespace kv::testing {

/// Copies every file below from to the same place below to, writable by the owner (the
/// sources may be read-only in a checkout).
void copyTree(const QString& from, const QString& to);

/// The UTF-8 text of path; empty when it cannot be read.
QString readTextFile(const QString& path);

} // namespace kv::testing
