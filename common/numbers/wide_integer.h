// wide_integer.h -- the exact integer pieces of the shortest digits and of reading a field
//
// Wide           an unsigned integer of 128 bits
// Integer192     an unsigned integer of up to 192 bits: high x 2^64 + low
// product()      a 64-bit integer times a 128-bit one, exactly
// kPowersOfTen   10^0 .. 10^19, every power of ten below 2^64
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace krv::wide_integer {

using Wide = unsigned __int128;

struct Integer192 {
  Wide high;
  std::uint64_t low;
  auto operator<=>(const Integer192&) const = default;
};

/// a x b in two multiplications of 64 by 64 bits: b's halves times a, the high half of the
/// first added to the second.
[[gnu::always_inline]] inline Integer192 product(std::uint64_t a, Wide b) {
  const Wide low_product = static_cast<Wide>(a) * static_cast<std::uint64_t>(b);
  const Wide high_product = static_cast<Wide>(a) * static_cast<std::uint64_t>(b >> 64);
  return {(low_product >> 64) + high_product, static_cast<std::uint64_t>(low_product)};
}

inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

}  // namespace krv::wide_integer
