#include "codegen/Folds.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace quorvel::fold {

namespace {

constexpr LD kTwoTo63 = 9223372036854775808.0L;

bool FitsInt64(LD v) { return v > -kTwoTo63 - 1.0L && v < kTwoTo63; }

// Binary powering from the lowest bit; a negative exponent gives 1 / x^|k|.
LD PowerBySquaring(LD x, std::int64_t k) {
  std::uint64_t n = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  LD result = 1.0L;
  while (n != 0) {
    if (n & 1) result *= x;
    n >>= 1;
    if (n != 0) x *= x;
  }
  return k < 0 ? 1.0L / result : result;
}

}  // namespace

LD Truncated(LD v) {
  if (!FitsInt64(v)) {
    std::feraiseexcept(FE_INVALID);
    return v;
  }
  return static_cast<LD>(static_cast<std::int64_t>(v));
}

LD Rounded(LD v) {
  if (!FitsInt64(v)) {
    std::feraiseexcept(FE_INVALID);
    return v;
  }
  return static_cast<LD>(static_cast<std::int64_t>(std::nearbyintl(v)));
}

// 0/0 has no value: an invalid operation, as the division itself would
// raise. Any other L over 0 is an infinity of L's sign.
LD Div(LD l, LD r) {
  if (r != 0.0L) return l / r;
  if (l == 0.0L) {
    std::feraiseexcept(FE_INVALID);
    return l;
  }
  return l > 0.0L ? kInfinity : -kInfinity;
}

LD DivE(LD l, LD r) { return r != 0.0L ? Truncated(l / r) : Div(l, r); }

LD Mod(LD l, LD r) { return l - Truncated(l / r) * r; }

LD Power(LD l, LD r) {
  const LD k = Rounded(r);
  if (k == r && std::fabs(r) <= 2147483647.0L) return PowerBySquaring(l, static_cast<std::int64_t>(k));
  if (l == 0.0L) return 0.0L;
  return std::exp(r * std::log(l));
}

LD IntPower(LD l, LD r) {
  const LD k = Rounded(r);
  if (!FitsInt64(k)) return k;  // already flagged invalid
  // The exponent is the low 32 bits of the rounded value, as a signed integer.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(k)));
  return PowerBySquaring(l, low);
}

LD Floor(LD r) {
  const LD t = Truncated(r);
  return r - t < 0.0L ? t - 1.0L : t;
}

LD Ceil(LD r) {
  const LD t = Truncated(r);
  return r - t > 0.0L ? t + 1.0L : t;
}

// ln(R + sqrt(R^2 + 1)), taken at |R| and given R's sign: for R far below 0
// the sum cancels to 0 and its logarithm would be a division by zero.
LD ArcSinH(LD r) {
  const LD a = std::fabs(r);
  const LD result = std::log(a + std::sqrt(a * a + 1.0L));
  return r < 0.0L ? -result : result;
}

LD ArcCosH(LD r) { return std::log(r + std::sqrt((r - 1.0L) / (r + 1.0L)) * (r + 1.0L)); }

LD ArcTanH(LD r) {
  if (r == 1.0L) return kInfinity;
  if (r == -1.0L) return -kInfinity;
  return 0.5L * std::log((1.0L + r) / (1.0L - r));
}

}  // namespace quorvel::fold
