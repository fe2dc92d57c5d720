#pragma once

#include <cstddef>

namespace kv::detail {

/// Length of the run of ASCII bytes at the start of bytes (at most size). Metadata is
/// nearly all ASCII, so both the checksum and the encoding check skip such runs first.
std::size_t asciiRunLength(const unsigned char* bytes, std::size_t size);

} // namespace kv::detail
