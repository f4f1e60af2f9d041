// The software x87 unit against the processor's: the exact operations
// bit for bit with the same flags, over a table of edge operands under every
// rounding and precision setting and over a seeded random sweep; the
// transcendental ones within a measured ulp bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "HostX87.h"
#include "X87Arithmetic.h"

namespace {

using namespace quorvel::x87;
using Soft = TArithmetic<TSoftwareUnit>;
namespace host = quorvel::x87::host;

std::string Hex(TExtended A) {
  char text[40];
  std::snprintf(text, sizeof text, "%04X:%016llX", A.SignExponent,
                static_cast<unsigned long long>(A.Mantissa));
  return text;
}

TExtended Negated(TExtended A) { return {A.Mantissa, static_cast<std::uint16_t>(A.SignExponent ^ 0x8000)}; }

constexpr TExtended E(std::uint16_t SignExponent, std::uint64_t Mantissa) { return {Mantissa, SignExponent}; }

// Operands where the rules change: zeros, denormals (the smallest, the
// largest, one with a single high bit), the smallest normal, ones, values
// near 2^63 and 2^64, the largest finite, infinities and NaNs (quiet,
// signalling, with large and small payloads, of either sign).
const std::vector<TExtended>& EdgeOperands() {
  static const std::vector<TExtended> values = [] {
    const std::vector<TExtended> positive = {
        E(0x0000, 0),
        E(0x0000, 1),
        E(0x0000, 0x7FFFFFFFFFFFFFFF),
        E(0x0000, 0x4000000000000000),
        E(0x0001, 0x8000000000000000),
        E(0x0001, 0xFFFFFFFFFFFFFFFF),
        E(0x3FFF, 0x8000000000000000),
        E(0x3FFF, 0x8000000000000001),
        E(0x3FFF, 0xC000000000000000),
        E(0x3FFE, 0xFFFFFFFFFFFFFFFF),
        E(0x4000, 0xC90FDAA22168C235),
        E(0x4000, 0xA000000000000000),
        E(0x3FFD, 0xAAAAAAAAAAAAAAAB),
        E(0x403D, 0xFFFFFFFFFFFFFFFF),
        E(0x403E, 0x8000000000000000),
        E(0x403E, 0xFFFFFFFFFFFFFFFF),
        E(0x401E, 0xFFFFFFFF00000000),
        E(0x7FFE, 0xFFFFFFFFFFFFFFFF),
        E(0x7FFE, 0x8000000000000000),
        E(0x0040, 0x8000000000000001),
        E(0x7FFF, 0x8000000000000000),
        E(0x7FFF, 0xC000000000000000),
        E(0x7FFF, 0xC000000000000123),
        E(0x7FFF, 0xFFFFFFFFFFFFFFFF),
        E(0x7FFF, 0x8000000000000001),
        E(0x7FFF, 0xA000000000000000),
    };
    std::vector<TExtended> all;
    for (const TExtended& v : positive) {
      all.push_back(v);
      all.push_back(E(static_cast<std::uint16_t>(v.SignExponent | 0x8000), v.Mantissa));
    }
    return all;
  }();
  return values;
}

// Round to nearest, down, up, toward zero, each at 64, 53 and 24 bits.
std::vector<std::uint16_t> Controls() {
  std::vector<std::uint16_t> controls;
  for (std::uint16_t rc = 0; rc < 4; ++rc)
    for (std::uint16_t pc : {3, 2, 0})
      controls.push_back(static_cast<std::uint16_t>(0x3F | (pc << 8) | (rc << 10)));
  return controls;
}

struct TBinaryCase {
  const char* Name;
  host::TBinary Host;
  TExtended (*Software)(TExtended, TExtended, std::uint16_t, unsigned&);
};

TExtended SoftPartialRemainder(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  std::uint16_t conditions = 0;
  return Soft::PartialRemainder(A, B, Control, Flags, conditions);
}

const TBinaryCase kExactBinary[] = {
    {"fadd", host::TBinary::kAdd, Soft::Add},
    {"fsub", host::TBinary::kSubtract, Soft::Subtract},
    {"fmul", host::TBinary::kMultiply, Soft::Multiply},
    {"fdiv", host::TBinary::kDivide, Soft::Divide},
    {"fscale", host::TBinary::kScale, Soft::Scale},
    {"fprem", host::TBinary::kPartialRemainder, SoftPartialRemainder},
};

struct TUnaryCase {
  const char* Name;
  host::TUnary Host;
  TExtended (*Software)(TExtended, std::uint16_t, unsigned&);
};

const TUnaryCase kExactUnary[] = {
    {"fsqrt", host::TUnary::kSquareRoot, Soft::SquareRoot},
    {"frndint", host::TUnary::kRoundToInteger, Soft::RoundToInteger},
};

// Collects mismatches and reports the first few with their operands.
class TMismatches {
 public:
  void Check(const std::string& What, TExtended Expected, unsigned ExpectedFlags, TExtended Got,
             unsigned GotFlags) {
    if (Expected == Got && ExpectedFlags == GotFlags) return;
    if (++count_ <= 20)
      ADD_FAILURE() << What << ": processor " << Hex(Expected) << " flags " << ExpectedFlags << ", software "
                    << Hex(Got) << " flags " << GotFlags;
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// fprem by a denormal divisor of a dividend 2^63 or more times larger: the
// processor's reduction step there is not modelled (the software unit gives
// the exact remainder).
bool PartialRemainderByDenormal(const TBinaryCase& Case, TExtended A, TExtended B) {
  const int a = A.SignExponent & 0x7FFF;
  return Case.Host == host::TBinary::kPartialRemainder && (B.SignExponent & 0x7FFF) == 0 && B.Mantissa != 0 &&
         a != 0x7FFF && a >= 63;
}

void CheckBinary(const TBinaryCase& Case, TExtended A, TExtended B, std::uint16_t Control, TMismatches& Out) {
  const host::TResult expected = host::Binary(Case.Host, A, B, Control);
  unsigned flags = 0;
  const TExtended got = Case.Software(A, B, Control, flags);
  Out.Check(std::string(Case.Name) + " " + Hex(A) + " " + Hex(B) + " cw " + std::to_string(Control),
            expected.Value, expected.Flags(), got, flags);
}

void CheckUnary(const TUnaryCase& Case, TExtended A, std::uint16_t Control, TMismatches& Out) {
  const host::TResult expected = host::Unary(Case.Host, A, Control);
  unsigned flags = 0;
  const TExtended got = Case.Software(A, Control, flags);
  Out.Check(std::string(Case.Name) + " " + Hex(A) + " cw " + std::to_string(Control), expected.Value,
            expected.Flags(), got, flags);
}

TEST(SoftUnit, ExactOperationsMatchTheProcessorOnEdgeOperands) {
  TMismatches mismatches;
  for (const std::uint16_t control : Controls())
    for (const TExtended& a : EdgeOperands()) {
      for (const TUnaryCase& op : kExactUnary) CheckUnary(op, a, control, mismatches);
      for (const TExtended& b : EdgeOperands())
        for (const TBinaryCase& op : kExactBinary)
          if (!PartialRemainderByDenormal(op, a, b)) CheckBinary(op, a, b, control, mismatches);
    }
  EXPECT_EQ(mismatches.Count(), 0);
}

// Random operands: any significand with the integer bit, an exponent within
// Spread of 0x3FFF, either sign; now and then a denormal.
class TRandomOperands {
 public:
  explicit TRandomOperands(std::uint64_t Seed) : engine_(Seed) {}

  TExtended Next(int Spread) {
    std::uint64_t mantissa = engine_() | 0x8000000000000000ULL;
    if (engine_() % 4 == 0) mantissa &= ~((std::uint64_t{1} << (engine_() % 64)) - 1);  // short significands
    int exponent = 0x3FFF + static_cast<int>(engine_() % (2 * Spread + 1)) - Spread;
    if (exponent < 1) exponent = 1;
    if (exponent > 0x7FFE) exponent = 0x7FFE;
    if (engine_() % 16 == 0) {
      exponent = 0;
      mantissa >>= 1 + engine_() % 63;
    }
    const auto sign = static_cast<std::uint16_t>(engine_() % 2 != 0 ? 0x8000 : 0);
    return {mantissa, static_cast<std::uint16_t>(sign | exponent)};
  }
  std::uint64_t Bits() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

TEST(SoftUnit, ExactOperationsMatchTheProcessorOnRandomOperands) {
  TRandomOperands random(20261217);
  const std::vector<std::uint16_t> controls = Controls();
  TMismatches mismatches;
  // Near exponents (cancellation, rounding ties), far ones (alignment past
  // the sticky bit), and the whole range (overflow, underflow).
  for (const int spread : {2, 70, 20000})
    for (int i = 0; i < 20000; ++i) {
      const TExtended a = random.Next(spread);
      const TExtended b = random.Next(spread);
      const std::uint16_t control = controls[random.Bits() % controls.size()];
      for (const TBinaryCase& op : kExactBinary)
        if (!PartialRemainderByDenormal(op, a, b)) CheckBinary(op, a, b, control, mismatches);
      for (const TUnaryCase& op : kExactUnary) CheckUnary(op, a, control, mismatches);
    }
  EXPECT_EQ(mismatches.Count(), 0);
}

TEST(SoftUnit, LoadsStoresAndComparesMatchTheProcessor) {
  TRandomOperands random(7);
  std::vector<TExtended> operands = EdgeOperands();
  for (int i = 0; i < 3000; ++i) operands.push_back(random.Next(i % 3 == 0 ? 20000 : 200));
  TMismatches mismatches;
  for (const std::uint16_t control : Controls())
    for (const TExtended& a : operands) {
      const std::string at = Hex(a) + " cw " + std::to_string(control);
      std::uint16_t status = 0;
      unsigned flags = 0;
      const std::uint64_t d = host::ToDouble(a, control, status);
      const std::uint64_t softD = Soft::ToDouble(a, control, flags);
      mismatches.Check("fstp m64 " + at, {d, 0}, status & 0x3Fu, {softD, 0}, flags);
      flags = 0;
      const std::uint32_t f = host::ToFloat(a, control, status);
      const std::uint32_t softF = Soft::ToFloat(a, control, flags);
      mismatches.Check("fstp m32 " + at, {f, 0}, status & 0x3Fu, {softF, 0}, flags);
      for (const int bytes : {2, 4, 8}) {
        flags = 0;
        const std::int64_t n = host::ToInteger(a, bytes, control, status);
        const std::int64_t softN = Soft::ToInteger(a, bytes, control, flags);
        mismatches.Check("fistp " + std::to_string(bytes) + " " + at, {static_cast<std::uint64_t>(n), 0},
                         status & 0x3Fu, {static_cast<std::uint64_t>(softN), 0}, flags);
      }
    }
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const TExtended a = operands[i];
    const TExtended b = operands[(i * 7 + 3) % operands.size()];
    for (const TExtended& other : {a, b, Negated(a)}) {
      unsigned flags = 0;
      const host::TResult expected = host::Compare(a, other);
      const std::uint16_t conditions = Soft::Compare(a, other, flags);
      mismatches.Check("fcom " + Hex(a) + " " + Hex(other), {expected.Conditions(), 0}, expected.Flags(),
                       {conditions, 0}, flags);
    }
  }
  // Loads of every class of float and double, signalling NaNs included.
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random.Bits();
    const std::uint64_t d =
        i % 4 == 0 ? bits & 0x800FFFFFFFFFFFFFULL : (i % 4 == 1 ? bits | 0x7FF0000000000000ULL : bits);
    unsigned flags = 0;
    host::TResult expected = host::FromDouble(d);
    TExtended got = Soft::FromDouble(d, flags);
    mismatches.Check("fld m64", expected.Value, expected.Flags(), got, flags);
    const auto f =
        static_cast<std::uint32_t>(i % 4 == 0 ? d & 0x807FFFFF : (i % 4 == 1 ? d | 0x7F800000 : d));
    flags = 0;
    expected = host::FromFloat(f);
    got = Soft::FromFloat(f, flags);
    mismatches.Check("fld m32", expected.Value, expected.Flags(), got, flags);
    const auto n = static_cast<std::int64_t>(bits >> (bits % 64));
    host::TResult integer;
    unsigned ignored = 0;
    integer.Value = Soft::FromInteger(n);
    const std::uint64_t back = static_cast<std::uint64_t>(Soft::ToInteger(integer.Value, 8, 0x037F, ignored));
    mismatches.Check("fild m64", {static_cast<std::uint64_t>(n), 0}, 0, {back, 0}, ignored);
  }
  for (const std::uint16_t control : Controls())
    for (int c = 0; c <= static_cast<int>(TConstant::kZero); ++c) {
      const auto which = static_cast<TConstant>(c);
      const host::TResult expected = host::LoadConstant(which, control);
      mismatches.Check("constant " + std::to_string(c) + " cw " + std::to_string(control), expected.Value, 0,
                       Soft::LoadConstant(which, control), 0);
    }
  EXPECT_EQ(mismatches.Count(), 0);
}

// The distance in units of the last place between two finite results of one
// sign; a large number for anything else that differs.
std::uint64_t UlpsBetween(TExtended A, TExtended B) {
  if (A == B) return 0;
  if ((A.SignExponent & 0x8000) != (B.SignExponent & 0x8000) || (A.SignExponent & 0x7FFF) == 0x7FFF ||
      (B.SignExponent & 0x7FFF) == 0x7FFF)
    return ~std::uint64_t{0};
  auto ordinal = [](TExtended X) {
    // Consecutive values are consecutive integers: the exponent steps once
    // per 2^63 significands.
    const int e = X.SignExponent & 0x7FFF;
    __extension__ typedef unsigned __int128 u128;
    return (static_cast<u128>(e == 0 ? 0 : e - 1) << 63) + X.Mantissa;
  };
  const auto a = ordinal(A);
  const auto b = ordinal(B);
  return static_cast<std::uint64_t>(a > b ? a - b : b - a);
}

struct TTranscendental {
  const char* Name;
  // Draws an operand (two for the binary ones) where the instruction is
  // defined, and runs both units.
  void (*Run)(TRandomOperands&, host::TResult&, TExtended&, unsigned&);
};

template <host::TUnary Op, TExtended (*Software)(TExtended, std::uint16_t, unsigned&, std::uint16_t&)>
void RunTrig(TRandomOperands& Random, host::TResult& Expected, TExtended& Got, unsigned& Flags) {
  const TExtended a = Random.Next(62);  // up to 2^62: the reduction by the 66-bit pi counts
  Expected = host::Unary(Op, a, 0x037F);
  std::uint16_t conditions = 0;
  Got = Software(a, 0x037F, Flags, conditions);
}

void RunTwoToXMinusOne(TRandomOperands& Random, host::TResult& Expected, TExtended& Got, unsigned& Flags) {
  TExtended a = Random.Next(30);
  if ((a.SignExponent & 0x7FFF) >= 0x3FFF)
    a.SignExponent = static_cast<std::uint16_t>((a.SignExponent & 0x8000) | 0x3FFE);
  Expected = host::Unary(host::TUnary::kTwoToXMinusOne, a, 0x037F);
  Got = Soft::TwoToXMinusOne(a, 0x037F, Flags);
}

void RunYLog2X(TRandomOperands& Random, host::TResult& Expected, TExtended& Got, unsigned& Flags) {
  TExtended x = Random.Next(2000);
  x.SignExponent &= 0x7FFF;
  const TExtended y = Random.Next(20);
  Expected = host::Binary(host::TBinary::kYLog2X, x, y, 0x037F);
  Got = Soft::YLog2X(x, y, 0x037F, Flags);
}

void RunArctangent(TRandomOperands& Random, host::TResult& Expected, TExtended& Got, unsigned& Flags) {
  const TExtended x = Random.Next(200);
  const TExtended y = Random.Next(200);
  Expected = host::Binary(host::TBinary::kArctangent, x, y, 0x037F);
  Got = Soft::PartialArctangent(x, y, 0x037F, Flags);
}

// The processor's own transcendental results are within about an ulp of
// the true value; the software unit's are within half an ulp of it (bar a
// 113-bit error), so the two may differ by one ulp, and its flags agree but
// for the inexact one where the wide result happens to be exact.
TEST(SoftUnit, TranscendentalOperationsStayWithinAnUlpOfTheProcessor) {
  const TTranscendental cases[] = {
      {"fsin", RunTrig<host::TUnary::kSine, Soft::Sine>},
      {"fcos", RunTrig<host::TUnary::kCosine, Soft::Cosine>},
      {"fptan", RunTrig<host::TUnary::kTangent, Soft::PartialTangent>},
      {"f2xm1", RunTwoToXMinusOne},
      {"fyl2x", RunYLog2X},
      {"fpatan", RunArctangent},
  };
  for (const TTranscendental& op : cases) {
    TRandomOperands random(99);
    std::uint64_t worst = 0;
    int flagMismatches = 0;
    int identical = 0;
    for (int i = 0; i < 30000; ++i) {
      host::TResult expected;
      TExtended got;
      unsigned flags = 0;
      op.Run(random, expected, got, flags);
      const std::uint64_t ulps = UlpsBetween(expected.Value, got);
      identical += ulps == 0 ? 1 : 0;
      if (ulps > worst) {
        worst = ulps;
        if (ulps > 1)
          ADD_FAILURE() << op.Name << ": processor " << Hex(expected.Value) << ", software " << Hex(got);
      }
      if ((expected.Flags() & ~kPrecision) != (flags & ~kPrecision) && ++flagMismatches <= 5)
        ADD_FAILURE() << op.Name << ": processor flags " << expected.Flags() << ", software " << flags
                      << " for " << Hex(expected.Value);
    }
    std::printf("%-7s worst difference %llu ulp, identical in %d of 30000\n", op.Name,
                static_cast<unsigned long long>(worst), identical);
    EXPECT_LE(worst, 1u) << op.Name;
  }
}

// Edge operands of the transcendental instructions: NaNs, infinities,
// zeros, denormals, domain errors (fyl2x of a negative, 0 * log2 0) and the
// out-of-range argument of fsin, fcos and fptan (C2 set, operand kept).
// Values within an ulp; flags and condition bits alike but for the inexact
// flag.
TEST(SoftUnit, TranscendentalOperationsFollowTheProcessorOnEdgeOperands) {
  std::vector<TExtended> operands = EdgeOperands();
  for (const std::uint16_t exponent : {0x403C, 0x403D, 0x4030, 0x4010})  // large arguments, 2^61 ... 2^17
    operands.push_back(E(exponent, 0xC90FDAA22168C234));
  int mismatches = 0;
  auto check = [&](const std::string& What, const host::TResult& Expected, TExtended Got, unsigned Flags,
                   std::uint16_t Conditions) {
    const bool nan =
        (Expected.Value.SignExponent & 0x7FFF) == 0x7FFF && Expected.Value.Mantissa != (1ULL << 63);
    const bool valueOk = nan ? Expected.Value == Got : UlpsBetween(Expected.Value, Got) <= 1;
    const bool flagsOk = (Expected.Flags() & ~kPrecision) == (Flags & ~kPrecision);
    // C2 is defined after fsin, fcos and fptan only.
    const bool trig = What.starts_with("fsin") || What.starts_with("fcos") || What.starts_with("fptan");
    const bool c2Ok = !trig || (Expected.Conditions() & kC2) == (Conditions & kC2);
    if ((!valueOk || !flagsOk || !c2Ok) && ++mismatches <= 20)
      ADD_FAILURE() << What << ": processor " << Hex(Expected.Value) << " flags " << Expected.Flags() << " C "
                    << Expected.Conditions() << ", software " << Hex(Got) << " flags " << Flags << " C "
                    << Conditions;
  };
  for (const TExtended& a : operands) {
    const std::string at = Hex(a);
    std::uint16_t c = 0;
    unsigned f = 0;
    TExtended got = Soft::Sine(a, 0x037F, f, c);
    check("fsin " + at, host::Unary(host::TUnary::kSine, a, 0x037F), got, f, c);
    f = 0;
    got = Soft::Cosine(a, 0x037F, f, c);
    check("fcos " + at, host::Unary(host::TUnary::kCosine, a, 0x037F), got, f, c);
    f = 0;
    got = Soft::PartialTangent(a, 0x037F, f, c);
    check("fptan " + at, host::Unary(host::TUnary::kTangent, a, 0x037F), got, f, c);
    if ((a.SignExponent & 0x7FFF) < 0x3FFF ||
        (a.SignExponent & 0x7FFF) == 0x7FFF) {  // f2xm1 is defined on [-1, 1]
      f = 0;
      got = Soft::TwoToXMinusOne(a, 0x037F, f);
      check("f2xm1 " + at, host::Unary(host::TUnary::kTwoToXMinusOne, a, 0x037F), got, f, 0);
    }
    for (const TExtended& b : EdgeOperands()) {
      const std::string both = at + " " + Hex(b);
      f = 0;
      got = Soft::YLog2X(a, b, 0x037F, f);
      check("fyl2x " + both, host::Binary(host::TBinary::kYLog2X, a, b, 0x037F), got, f, 0);
      f = 0;
      got = Soft::PartialArctangent(a, b, 0x037F, f);
      check("fpatan " + both, host::Binary(host::TBinary::kArctangent, a, b, 0x037F), got, f, 0);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
