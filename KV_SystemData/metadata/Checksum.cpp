#include "Checksum.h"

#include <Error.h>
#include <Windows1251.h>

#include <limits>
#include <numeric>
#include <span>

namespace kv {

namespace {

template <std::size_t N> constexpr int usedSum(const std::array<int, N>& weights)
{
    return std::accumulate(weights.begin(), weights.end() - 1, 0);
}

static_assert(usedSum(Checksum::SystemWeights) == 0);
static_assert(usedSum(Checksum::ApplicationWeights) == 0);
static_assert(usedSum(Checksum::PasswordWeights) == 0);

/// Sums weight x code with the weight index starting at firstIndex and cycling over the
/// used entries; the running sum must stay a 32-bit integer.
std::int32_t weightedSum(const QString& text, std::span<const int> weights, std::size_t firstIndex)
{
    const std::size_t period = weights.size() - 1;
    std::size_t index = firstIndex % period;
    std::int64_t sum = 0;
    for (QChar c : text) {
        sum += std::int64_t(weights[index]) * windows1251Code(c);
        if (sum > std::numeric_limits<std::int32_t>::max() ||
            sum < std::numeric_limits<std::int32_t>::min())
            throw Error::overflow();
        if (++index == period)
            index = 0;
    }
    return std::int32_t(sum);
}

} // namespace

std::int32_t Checksum::compute(Kind kind, const QString& text)
{
    if (kind == Kind::System)
        return weightedSum(text, SystemWeights, 1);
    return weightedSum(text, ApplicationWeights, 1);
}

std::int32_t Checksum::password(const QString& password)
{
    return weightedSum(password, PasswordWeights, 0);
}

} // namespace kv
