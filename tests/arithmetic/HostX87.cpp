/*
 * Runs one x87 instruction at a time on 80-bit extended operands through inline assembly, and
 * returns the result with the status word that instruction left. Binary and Unary switch on an
 * operation code to the Host functions that the QV_BINARY, QV_BINARY_POP and QV_UNARY macros
 * generate. Compare, the From and To conversions and LoadConstant write their own assembly. Every
 * block sits between QV_X87_BEGIN and QV_X87_END, so the caller's control word comes back and no
 * exception flag is left pending. The precision and rounding come from Control, but Masked forces
 * all exception masks on.
 */
#include "HostX87.h"

namespace quorvel::x87::host {

namespace {

// Each block: the caller's control word saved, every exception masked, the
// operands pushed, one instruction, the status word, the result stored and
// the register stack left empty again.
#define QV_X87_BEGIN "fnstcw %[saved]\n\tfldcw %[control]\n\tfnclex\n\t"
// The second fnclex clears the flags before the saved control word is reloaded. Otherwise a flag
// that the caller's word unmasks would fault at the next FPU instruction. The status word has
// already been stored by this point.
#define QV_X87_END "fnclex\n\tfldcw %[saved]\n\t"

// Sets the six low bits, the x87 exception masks. Invalid, denormal, zero-divide, overflow,
// underflow and precision conditions then give their default results and show only in the status
// word.
std::uint16_t Masked(std::uint16_t Control) { return static_cast<std::uint16_t>(Control | 0x3F); }

// Loads B, then A, so A is st(0) and B is st(1). INSN leaves its result in st(0), fstpt stores and
// pops it, and the last fstp drops B, so the stack is empty on exit. fscale gives A times 2 to the
// truncated B, and fprem gives A's partial remainder by B.
#define QV_BINARY(NAME, INSN)                                                           \
  TResult NAME(TExtended A, TExtended B, std::uint16_t Control) {                       \
    TResult r;                                                                          \
    std::uint16_t saved = 0;                                                            \
    const std::uint16_t control = Masked(Control);                                      \
    asm volatile(QV_X87_BEGIN "fldt %[b]\n\tfldt %[a]\n\t" INSN                         \
                              "\n\tfnstsw %[status]\n\tfstpt %[result]\n\t"             \
                              "fstp %%st(0)\n\t" QV_X87_END                             \
                 : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved) \
                 : [a] "m"(A), [b] "m"(B), [control] "m"(control)                       \
                 : "memory", "st", "st(1)");                                            \
    return r;                                                                           \
  }

// These instructions pop for themselves. fyl2x leaves B times log2(A) and fpatan leaves the
// arctangent of B/A, each as the only value, so one fstpt empties the stack.
#define QV_BINARY_POP(NAME, INSN)                                                       \
  TResult NAME(TExtended A, TExtended B, std::uint16_t Control) {                       \
    TResult r;                                                                          \
    std::uint16_t saved = 0;                                                            \
    const std::uint16_t control = Masked(Control);                                      \
    asm volatile(QV_X87_BEGIN "fldt %[b]\n\tfldt %[a]\n\t" INSN                         \
                              "\n\tfnstsw %[status]\n\tfstpt %[result]\n\t" QV_X87_END  \
                 : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved) \
                 : [a] "m"(A), [b] "m"(B), [control] "m"(control)                       \
                 : "memory", "st", "st(1)");                                            \
    return r;                                                                           \
  }

// The one operand is replaced in place, then stored and popped. For frndint, the rounding field of
// Control decides how A is rounded.
#define QV_UNARY(NAME, INSN)                                                                                \
  TResult NAME(TExtended A, std::uint16_t Control) {                                                        \
    TResult r;                                                                                              \
    std::uint16_t saved = 0;                                                                                \
    const std::uint16_t control = Masked(Control);                                                          \
    asm volatile(QV_X87_BEGIN "fldt %[a]\n\t" INSN "\n\tfnstsw %[status]\n\tfstpt %[result]\n\t" QV_X87_END \
                 : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved)                     \
                 : [a] "m"(A), [control] "m"(control)                                                       \
                 : "memory", "st");                                                                         \
    return r;                                                                                               \
  }

QV_BINARY(HostAdd, "fadd %%st(1), %%st")
QV_BINARY(HostSubtract, "fsub %%st(1), %%st")
QV_BINARY(HostMultiply, "fmul %%st(1), %%st")
QV_BINARY(HostDivide, "fdiv %%st(1), %%st")
QV_BINARY(HostScale, "fscale")
QV_BINARY(HostPartialRemainder, "fprem")
QV_BINARY_POP(HostYLog2X, "fyl2x")
QV_BINARY_POP(HostArctangent, "fpatan")
QV_UNARY(HostSquareRoot, "fsqrt")
QV_UNARY(HostRoundToInteger, "frndint")
QV_UNARY(HostTwoToXMinusOne, "f2xm1")
QV_UNARY(HostSine, "fsin")
QV_UNARY(HostCosine, "fcos")

// fptan pushes 1.0 after the tangent unless the argument was out of range.
TResult HostTangent(TExtended A, std::uint16_t Control) {
  TResult r;
  std::uint16_t saved = 0;
  const std::uint16_t control = Masked(Control);
  // The status is stored to memory for the caller and to AX to test 0x400, the C2 bit. fptan sets
  // C2 when the argument is out of range and leaves that argument unreduced. The pushed 1.0 is
  // popped only when C2 is clear, so fstpt stores the tangent or the untouched argument.
  asm volatile(QV_X87_BEGIN
               "fldt %[a]\n\tfptan\n\tfnstsw %[status]\n\tfnstsw %%ax\n\ttestw $0x400, %%ax\n\tjnz 1f\n\t"
               "fstp %%st(0)\n1:\n\tfstpt %[result]\n\t" QV_X87_END
               : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved)
               : [a] "m"(A), [control] "m"(control)
               : "memory", "ax", "st", "st(1)");
  return r;
}

}  // namespace

// An operation code outside these cases falls through to a value-initialized TResult.
TResult Binary(TBinary Op, TExtended A, TExtended B, std::uint16_t Control) {
  switch (Op) {
    case TBinary::kAdd:
      return HostAdd(A, B, Control);
    case TBinary::kSubtract:
      return HostSubtract(A, B, Control);
    case TBinary::kMultiply:
      return HostMultiply(A, B, Control);
    case TBinary::kDivide:
      return HostDivide(A, B, Control);
    case TBinary::kScale:
      return HostScale(A, B, Control);
    case TBinary::kPartialRemainder:
      return HostPartialRemainder(A, B, Control);
    case TBinary::kYLog2X:
      return HostYLog2X(A, B, Control);
    case TBinary::kArctangent:
      return HostArctangent(A, B, Control);
  }
  return {};
}

TResult Unary(TUnary Op, TExtended A, std::uint16_t Control) {
  switch (Op) {
    case TUnary::kSquareRoot:
      return HostSquareRoot(A, Control);
    case TUnary::kRoundToInteger:
      return HostRoundToInteger(A, Control);
    case TUnary::kTwoToXMinusOne:
      return HostTwoToXMinusOne(A, Control);
    case TUnary::kSine:
      return HostSine(A, Control);
    case TUnary::kCosine:
      return HostCosine(A, Control);
    case TUnary::kTangent:
      return HostTangent(A, Control);
  }
  return {};
}

// The control word is fixed at 0x037F, the x87 default of all exceptions masked, 64-bit precision
// and round to nearest, so the caller's settings play no part. fcom reports only through C0, C2
// and C3 in the status word, Value is never written, and both operands are popped.
TResult Compare(TExtended A, TExtended B) {
  TResult r;
  std::uint16_t saved = 0;
  const std::uint16_t control = 0x037F;
  asm volatile(QV_X87_BEGIN
               "fldt %[b]\n\tfldt %[a]\n\tfcom %%st(1)\n\tfnstsw %[status]\n\tfstp %%st(0)\n\t"
               "fstp %%st(0)\n\t" QV_X87_END
               : [status] "=m"(r.Status), [saved] "=m"(saved)
               : [a] "m"(A), [b] "m"(B), [control] "m"(control)
               : "memory", "st", "st(1)");
  return r;
}

// flds widens the 32-bit pattern exactly. The status word still records what the load raised, such
// as a denormal or signalling-NaN operand.
TResult FromFloat(std::uint32_t Bits) {
  TResult r;
  std::uint16_t saved = 0;
  const std::uint16_t control = 0x037F;
  asm volatile(QV_X87_BEGIN "flds %[a]\n\tfnstsw %[status]\n\tfstpt %[result]\n\t" QV_X87_END
               : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved)
               : [a] "m"(Bits), [control] "m"(control)
               : "memory", "st");
  return r;
}

TResult FromDouble(std::uint64_t Bits) {
  TResult r;
  std::uint16_t saved = 0;
  const std::uint16_t control = 0x037F;
  asm volatile(QV_X87_BEGIN "fldl %[a]\n\tfnstsw %[status]\n\tfstpt %[result]\n\t" QV_X87_END
               : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved)
               : [a] "m"(Bits), [control] "m"(control)
               : "memory", "st");
  return r;
}

// A TConstant outside the cases skips the assembly and returns the default TResult.
TResult LoadConstant(TConstant Which, std::uint16_t Control) {
  TResult r;
  std::uint16_t saved = 0;
  const std::uint16_t control = Masked(Control);
#define QV_CONSTANT(INSN)                                                                 \
  asm volatile(QV_X87_BEGIN INSN "\n\tfnstsw %[status]\n\tfstpt %[result]\n\t" QV_X87_END \
               : [result] "=m"(r.Value), [status] "=m"(r.Status), [saved] "=m"(saved)     \
               : [control] "m"(control)                                                   \
               : "memory", "st")
  switch (Which) {
    case TConstant::kOne:
      QV_CONSTANT("fld1");
      break;
    case TConstant::kLog2Ten:
      QV_CONSTANT("fldl2t");
      break;
    case TConstant::kLog2E:
      QV_CONSTANT("fldl2e");
      break;
    case TConstant::kPi:
      QV_CONSTANT("fldpi");
      break;
    case TConstant::kLog10Two:
      QV_CONSTANT("fldlg2");
      break;
    case TConstant::kLnTwo:
      QV_CONSTANT("fldln2");
      break;
    case TConstant::kZero:
      QV_CONSTANT("fldz");
      break;
  }
#undef QV_CONSTANT
  return r;
}

// A Bytes of 2 or 4 picks the 16- or 32-bit store, and any other value picks the 64-bit one. fistp
// rounds by the control word, so round-to-nearest turns 2.5 into 2. Any flags land directly in the
// caller's Status.
std::int64_t ToInteger(TExtended A, int Bytes, std::uint16_t Control, std::uint16_t& Status) {
  std::uint16_t saved = 0;
  const std::uint16_t control = Masked(Control);
  std::int16_t i16 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
#define QV_STORE(INSN, OUT)                                                                   \
  asm volatile(QV_X87_BEGIN "fldt %[a]\n\t" INSN " %[out]\n\tfnstsw %[status]\n\t" QV_X87_END \
               : [out] "=m"(OUT), [status] "=m"(Status), [saved] "=m"(saved)                  \
               : [a] "m"(A), [control] "m"(control)                                           \
               : "memory", "st")
  switch (Bytes) {
    case 2:
      QV_STORE("fistps", i16);
      return i16;
    case 4:
      QV_STORE("fistpl", i32);
      return i32;
    default:
      QV_STORE("fistpll", i64);
      return i64;
  }
}

// fstps narrows A to single precision with Control's rounding, reports overflow or inexactness in
// Status and returns the raw bits.
std::uint32_t ToFloat(TExtended A, std::uint16_t Control, std::uint16_t& Status) {
  std::uint16_t saved = 0;
  const std::uint16_t control = Masked(Control);
  std::uint32_t out = 0;
  QV_STORE("fstps", out);
  return out;
}

std::uint64_t ToDouble(TExtended A, std::uint16_t Control, std::uint16_t& Status) {
  std::uint16_t saved = 0;
  const std::uint16_t control = Masked(Control);
  std::uint64_t out = 0;
  QV_STORE("fstpl", out);
  return out;
#undef QV_STORE
}

}  // namespace quorvel::x87::host
