#include "AsciiRun.h"

namespace kv::detail {

namespace {

constexpr std::size_t Chunk = 64;

/// Whether a whole chunk is ASCII: one OR over it, which the compiler turns into a few
/// vector instructions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
std::size_t
asciiChunks(const unsigned char* bytes, std::size_t chunks)
{
    for (std::size_t c = 0; c < chunks; ++c) {
        unsigned char any = 0;
        for (std::size_t k = 0; k < Chunk; ++k)
            any |= bytes[c * Chunk + k];
        if (any & 0x80)
            return c;
    }
    return chunks;
}

} // namespace

std::size_t asciiRunLength(const unsigned char* bytes, std::size_t size)
{
    std::size_t k = asciiChunks(bytes, size / Chunk) * Chunk;
    while (k < size && bytes[k] < 0x80)
        ++k;
    return k;
}

} // namespace kv::detail
