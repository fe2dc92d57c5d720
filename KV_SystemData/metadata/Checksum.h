#pragma once

#include "kv_systemdata_export.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv {

/// The program's own checksums: weighted sums of Windows-1251 character codes.
///
/// The weight tables live here and nowhere else; every tool that writes a CRC setting
/// uses this class. The used entries of each table sum to 0, so long texts stay far from
/// the 32-bit limit; a sum that still leaves the 32-bit range raises an overflow error.
class KV_SYSTEMDATA_EXPORT Checksum
{
public:
    enum class Kind {
        /// The framework metadata file; 26 weights.
        System,
        /// The merged application metadata; 25 weights.
        Application
    };

    static constexpr std::array<int, 26> SystemWeights = {7,  -3,  5, -8, 2,  9,  -6, 4,  -1,
                                                          -7, 3,   8, -5, 6,  -9, 1,  -4, 10,
                                                          -2, -10, 5, 3,  -6, 2,  -4, 11};
    static constexpr std::array<int, 25> ApplicationWeights = {
        6, -4, 9, -2, -7, 3, 5, -9, 8, -1, -5, 2, 7, -6, 4, -3, 10, -8, 1, -10, 3, -2, 5, -6, 13};
    static constexpr std::array<int, 19> PasswordWeights = {5, -3, 8, -6, 2, -9, 7, -1, 4, -8,
                                                            3, -2, 9, -5, 1, -7, 6, -4, 12};

    /// Metadata checksum of text: the character at 1-based position i weighs
    /// entry (i mod (N - 1)) of the kind's table.
    static std::int32_t compute(Kind kind, const QString& text);
    /// The same for text in UTF-8, as the XML serialisation writes it. Positions count
    /// UTF-16 units: a character beyond U+FFFF takes two, and each counts as "?"; so does
    /// each byte that is not valid UTF-8.
    static std::int32_t computeUtf8(Kind kind, std::string_view text);
    /// A metadata checksum fed piece by piece with UTF-8 text, as a serialiser writes it;
    /// a character may be split between pieces.
    class KV_SYSTEMDATA_EXPORT Accumulator
    {
    public:
        explicit Accumulator(Kind kind);
        void addUtf8(std::string_view piece);
        /// The checksum of everything added; bytes of an unfinished character count as "?".
        std::int32_t result();

    private:
        friend class Checksum;
        Accumulator(std::span<const int> weights, std::size_t firstIndex);

        std::span<const int> m_weights;
        const std::int16_t* m_repeated;
        std::size_t m_index;
        std::int64_t m_sum = 0;
        std::string m_pending;

        std::size_t consume(std::string_view text, bool final);
        void add(unsigned code);
    };

    /// Password checksum: the character at 1-based position i weighs entry
    /// ((i - 1) mod 18) of the password table.
    static std::int32_t password(const QString& password);
};

} // namespace kv
