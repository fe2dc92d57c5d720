#include "Checksum.h"

#include "AsciiRun.h"

#include <Error.h>
#include <Windows1251.h>

#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

namespace kv {

namespace {

template <std::size_t N> constexpr int usedSum(const std::array<int, N>& weights)
{
    return std::accumulate(weights.begin(), weights.end() - 1, 0);
}

static_assert(usedSum(Checksum::SystemWeights) == 0);
static_assert(usedSum(Checksum::ApplicationWeights) == 0);
static_assert(usedSum(Checksum::PasswordWeights) == 0);

constexpr unsigned Unmappable = '?';

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

/// The code point of a complete sequence of the given length, or nothing when the
/// sequence is not valid UTF-8.
std::optional<char32_t> decode(const unsigned char* bytes, std::size_t length)
{
    static constexpr char32_t leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t codePoint = bytes[0] & leadMask[length];
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(bytes[k]))
            return std::nullopt;
        codePoint = (codePoint << 6) | (bytes[k] & 0x3F);
    }
    if (codePoint < minimum[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return codePoint;
}

constexpr int largestWeight()
{
    int largest = 0;
    for (int w : Checksum::SystemWeights)
        largest = std::max(largest, w < 0 ? -w : w);
    for (int w : Checksum::ApplicationWeights)
        largest = std::max(largest, w < 0 ? -w : w);
    for (int w : Checksum::PasswordWeights)
        largest = std::max(largest, w < 0 ? -w : w);
    return largest;
}

/// Characters summed between two overflow checks, and the largest change they can make.
constexpr std::size_t BlockSize = 4096;
constexpr std::int64_t BlockReach = std::int64_t(BlockSize) * largestWeight() * 255;
constexpr std::int64_t Limit = std::numeric_limits<std::int32_t>::max();

/// A table repeated over a whole block, so that a block starting at any weight reads its
/// weights in one straight run; 16 bits each, so that weight times byte is one
/// multiply-add of the processor's vector unit.
template <std::size_t N> struct RepeatedWeights
{
    std::array<std::int16_t, N - 1 + BlockSize> values{};
    constexpr explicit RepeatedWeights(const std::array<int, N>& weights)
    {
        for (std::size_t j = 0; j < values.size(); ++j)
            values[j] = std::int16_t(weights[j % (N - 1)]);
    }
};

constexpr RepeatedWeights repeatedSystem(Checksum::SystemWeights);
constexpr RepeatedWeights repeatedApplication(Checksum::ApplicationWeights);
constexpr RepeatedWeights repeatedPassword(Checksum::PasswordWeights);

const std::int16_t* repeated(std::span<const int> weights)
{
    if (weights.data() == Checksum::SystemWeights.data())
        return repeatedSystem.values.data();
    if (weights.data() == Checksum::ApplicationWeights.data())
        return repeatedApplication.values.data();
    return repeatedPassword.values.data();
}

/// Sum of weight x code over a run short enough for 32 bits; written so that the
/// compiler can vectorise it, with a wider form for processors that have one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
std::int32_t
dot(const std::int16_t* weights, const unsigned char* bytes, std::size_t count)
{
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < count; ++k)
        sum += std::int32_t(weights[k]) * std::int16_t(bytes[k]);
    return sum;
}

std::span<const int> weightsOf(Checksum::Kind kind)
{
    if (kind == Checksum::Kind::System)
        return Checksum::SystemWeights;
    return Checksum::ApplicationWeights;
}

} // namespace

Checksum::Accumulator::Accumulator(Kind kind)
    : Accumulator(weightsOf(kind), 1)
{}

Checksum::Accumulator::Accumulator(std::span<const int> weights, std::size_t firstIndex)
    : m_weights(weights)
    , m_repeated(repeated(weights))
    , m_index(firstIndex % (weights.size() - 1))
{}

void Checksum::Accumulator::add(unsigned code)
{
    const std::size_t period = m_weights.size() - 1;
    m_sum += std::int64_t(m_weights[m_index]) * code;
    if (m_sum > Limit || m_sum < -Limit - 1)
        throw Error::overflow();
    if (++m_index == period)
        m_index = 0;
}

std::size_t Checksum::Accumulator::consume(std::string_view text, bool final)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t period = m_weights.size() - 1;
    std::size_t i = 0;
    while (i < size) {
        // Plain ASCII far from the 32-bit limit: a block needs no check inside it.
        if ((m_sum < 0 ? -m_sum : m_sum) + BlockReach <= Limit) {
            const std::size_t end =
                i + detail::asciiRunLength(bytes + i, std::min(size, i + BlockSize) - i);
            m_sum += dot(m_repeated + m_index, bytes + i, end - i);
            m_index = (m_index + (end - i)) % period;
            const bool blockDone = end == std::min(size, i + BlockSize);
            i = end;
            if (blockDone)
                continue;
        }
        if (bytes[i] < 0x80) {
            add(bytes[i++]);
            continue;
        }
        const std::size_t length = sequenceLength(bytes[i]);
        if (length != 0 && i + length > size && !final) {
            // The rest of this character comes with the next piece.
            bool truncated = true;
            for (std::size_t k = i + 1; k < size; ++k)
                truncated = truncated && isContinuation(bytes[k]);
            if (truncated)
                return i;
        }
        const std::optional<char32_t> codePoint =
            length != 0 && i + length <= size ? decode(bytes + i, length) : std::nullopt;
        if (!codePoint) {
            add(Unmappable);
            ++i;
            continue;
        }
        if (*codePoint > 0xFFFF) {
            // Two UTF-16 units, neither of which the code page holds.
            add(Unmappable);
            add(Unmappable);
        } else {
            add(windows1251Code(QChar(char16_t(*codePoint))));
        }
        i += length;
    }
    return size;
}

void Checksum::Accumulator::addUtf8(std::string_view piece)
{
    if (m_pending.empty()) {
        const std::size_t used = consume(piece, false);
        m_pending.assign(piece.substr(used));
        return;
    }
    m_pending.append(piece);
    const std::size_t used = consume(m_pending, false);
    m_pending.erase(0, used);
}

std::int32_t Checksum::Accumulator::result()
{
    consume(m_pending, true);
    m_pending.clear();
    return std::int32_t(m_sum);
}

std::int32_t Checksum::compute(Kind kind, const QString& text)
{
    return computeUtf8(kind, text.toStdString());
}

std::int32_t Checksum::computeUtf8(Kind kind, std::string_view text)
{
    Accumulator accumulator(kind);
    accumulator.addUtf8(text);
    return accumulator.result();
}

std::int32_t Checksum::password(const QString& password)
{
    // The same sum with its own table, the first character on the first weight.
    Accumulator accumulator(PasswordWeights, 0);
    accumulator.addUtf8(password.toStdString());
    return accumulator.result();
}

} // namespace kv
