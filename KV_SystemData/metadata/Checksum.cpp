#include "Checksum.h"

#include <Error.h>
#include <Windows1251.h>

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

/// The running weighted sum; it must stay a 32-bit integer.
class WeightedSum
{
public:
    WeightedSum(std::span<const int> weights, std::size_t firstIndex)
        : m_weights(weights.first(weights.size() - 1))
        , m_index(firstIndex % m_weights.size())
    {}

    void add(unsigned code)
    {
        m_sum += std::int64_t(m_weights[m_index]) * code;
        if (m_sum > std::numeric_limits<std::int32_t>::max() ||
            m_sum < std::numeric_limits<std::int32_t>::min())
            throw Error::overflow();
        if (++m_index == m_weights.size())
            m_index = 0;
    }
    std::int32_t result() const { return std::int32_t(m_sum); }

private:
    std::span<const int> m_weights;
    std::size_t m_index;
    std::int64_t m_sum = 0;
};

constexpr unsigned Unmappable = '?';

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Decodes the multi-byte sequence at text[i] into a code point and its length; nullopt
/// for a byte that does not start a valid sequence.
std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size())
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(byte(k)))
            return std::nullopt;
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return std::pair{codePoint, length};
}

std::int32_t weightedSum(std::string_view text, std::span<const int> weights,
                         std::size_t firstIndex)
{
    WeightedSum sum(weights, firstIndex);
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            sum.add(byte);
            ++i;
            continue;
        }
        const auto decoded = decode(text, i);
        if (!decoded) {
            sum.add(Unmappable);
            ++i;
            continue;
        }
        const auto [codePoint, length] = *decoded;
        if (codePoint > 0xFFFF) {
            // Two UTF-16 units, neither of which the code page holds.
            sum.add(Unmappable);
            sum.add(Unmappable);
        } else {
            sum.add(windows1251Code(QChar(char16_t(codePoint))));
        }
        i += length;
    }
    return sum.result();
}

std::span<const int> weightsOf(Checksum::Kind kind)
{
    if (kind == Checksum::Kind::System)
        return Checksum::SystemWeights;
    return Checksum::ApplicationWeights;
}

} // namespace

std::int32_t Checksum::compute(Kind kind, const QString& text)
{
    return computeUtf8(kind, text.toStdString());
}

std::int32_t Checksum::computeUtf8(Kind kind, std::string_view text)
{
    return weightedSum(text, weightsOf(kind), 1);
}

std::int32_t Checksum::password(const QString& password)
{
    return weightedSum(password.toStdString(), PasswordWeights, 0);
}

} // namespace kv
