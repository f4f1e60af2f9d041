// TArithmetic<THostUnit>: each operation is the processor's own x87
// instruction, run on the operands' 80-bit images under the caller's
// rounding and precision with every exception masked, so that results are
// bit for bit those of the native run and the exceptions are read from the
// status word instead of raised.
#include "X87Arithmetic.h"
#include "X87HostRun.h"

#if defined(__x86_64__)

namespace quorvel::x87 {
namespace {

using TUnit = TArithmetic<THostUnit>;

// The six exception-mask bits of a control word (bits 0-5). They line up with the six exception
// flags in the status word, so ORing this value into a word masks every exception.
constexpr std::uint16_t kMaskAll = 0x3F;

// Inside a THostRun: the flags are not cleared before each operation.
thread_local bool tCumulative = false;

// The caller's control word, swapped for Control with every exception
// masked while an operation runs, and the flags cleared before it. The word
// is left alone when it already stands so (the interpreter runs whole
// routines that way), or, for an operation that neither rounds nor depends
// on the precision (AnyRounding), when it masks every exception.
class TOperation {
 public:
  // wanted_ is Control with every mask set; for example, 0x0272 becomes 0x027F. Inside a THostRun
  // the thread's word already equals the run's Control | 0x3F, so an operation given that Control
  // loads nothing.
  explicit TOperation(std::uint16_t Control, bool AnyRounding = false)
      : wanted_(static_cast<std::uint16_t>(Control | kMaskAll)) {
    asm volatile("fnstcw %0" : "=m"(saved_));
    // With AnyRounding, only the masks matter. A saved 0x0C7F (round toward zero, all masked) is
    // kept as it is for a load or a compare.
    switched_ = AnyRounding ? (saved_ & kMaskAll) != kMaskAll : saved_ != wanted_;
    if (switched_) asm volatile("fldcw %0" : : "m"(wanted_) : "memory");
    // Inside a run the flags are left standing, so the status read afterwards holds every flag
    // raised since the run began, not only this operation's.
    if (!tCumulative) asm volatile("fnclex" : : : "memory");
  }
  // The flags this operation raised are cleared before a word that may
  // unmask them comes back: the caller's next x87 instruction would raise them.
  ~TOperation() {
    // fnclex comes before the restoring fldcw so that a flag this operation raised cannot fault
    // under a word that unmasks it. Without a switch, the flags stay for a run's cumulative
    // status.
    if (switched_) asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_) : "memory");
  }
  // A copy's destructor would load saved_ a second time.
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

 private:
  // The caller's control word, read by fnstcw, which the destructor reloads when switched_ is set.
  std::uint16_t saved_ = 0;
  const std::uint16_t wanted_;
  bool switched_ = false;
};

// Status bits 0-5 (IE, DE, ZE, OE, UE, PE) match kInvalid through kPrecision. Stack fault and
// summary bits are dropped; for example, 0x3821 gives 0x21, which is Invalid | Precision.
unsigned Exceptions(std::uint16_t Status) { return Status & 0x3Fu; }

// ST(0) = A, ST(1) = B; the instruction Code; the new ST(0) stored, the
// rest popped. One asm statement each, so nothing is scheduled between.
#define QUORVEL_BINARY(Code)                                                                      \
  asm volatile("fldt %[b]\n\tfldt %[a]\n\t" Code "\n\tfnstsw %[sw]\n\tfstpt %[r]\n\tfstp %%st(0)" \
               : [r] "=m"(result), [sw] "=m"(status)                                              \
               : [a] "m"(A), [b] "m"(B)                                                           \
               : "memory", "st", "st(1)")

// A goes to ST(0) and Code replaces it in place. The status is read before fstpt, so it shows what
// Code raised, and the store pops the stack empty.
#define QUORVEL_UNARY(Code)                                          \
  asm volatile("fldt %[a]\n\t" Code "\n\tfnstsw %[sw]\n\tfstpt %[r]" \
               : [r] "=m"(result), [sw] "=m"(status)                 \
               : [a] "m"(A)                                          \
               : "memory", "st", "st(1)")

}  // namespace

// outer_ is true only when no run is active on this thread yet, so a nested run's end does not
// switch off cumulative mode. saved_ is the word in force before the run.
THostRun::THostRun(std::uint16_t Control) : outer_(!tCumulative) {
  asm volatile("fnstcw %0" : "=m"(saved_));
  tCumulative = true;
  Load(Control);
}

THostRun::~THostRun() {
  // Flags are cleared only when the restored word unmasks some exception, because a pending
  // unmasked flag would fault at the caller's next x87 instruction. Under a fully masked word they
  // stay visible.
  if ((saved_ & kMaskAll) != kMaskAll) asm volatile("fnclex" : : : "memory");
  asm volatile("fldcw %0" : : "m"(saved_) : "memory");
  // Only the outermost run ends the mode; an inner run leaves tCumulative set for its enclosing
  // run.
  if (outer_) tCumulative = false;
}

void THostRun::Load(std::uint16_t Control) {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status));
  // Only flags that the new Control unmasks force a clear. With a pending Precision (0x20),
  // Control 0x037F gives 0x20 & ~0x037F & 0x3F = 0, so the flag is kept; Control 0x035F gives
  // 0x20, so fnclex clears every flag.
  if (status & ~Control & kMaskAll) asm volatile("fnclex" : : : "memory");
  const auto masked = static_cast<std::uint16_t>(Control | kMaskAll);
  // The unit always runs with every exception masked; Control's masks take effect only in the flag
  // checks described in the header.
  asm volatile("fldcw %0" : : "m"(masked) : "memory");
}

template <>
TExtended TUnit::FromFloat(std::uint32_t Bits, unsigned& Flags) {
  // 0x037F has all exceptions masked, 64-bit precision and round to nearest. AnyRounding applies
  // because widening a float to 80 bits is exact, so only the masks matter. The status is read
  // before the store, so Flags gets what flds raised.
  TOperation operation(0x037F, true);
  TExtended result;
  std::uint16_t status = 0;
  asm volatile("flds %[a]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(Bits)
               : "memory", "st");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::FromDouble(std::uint64_t Bits, unsigned& Flags) {
  TOperation operation(0x037F, true);
  TExtended result;
  std::uint16_t status = 0;
  asm volatile("fldl %[a]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(Bits)
               : "memory", "st");
  Flags |= Exceptions(status);
  return result;
}

// No TOperation and no Flags: every int64 fits the 64-bit significand, so fild here neither rounds
// nor raises an exception.
template <>
TExtended TUnit::FromInteger(std::int64_t Value) {
  TExtended result;
  asm volatile("fildll %[a]\n\tfstpt %[r]" : [r] "=m"(result) : [a] "m"(Value) : "memory", "st");
  return result;
}

template <>
TExtended TUnit::LoadConstant(TConstant Which, std::uint16_t Control) {
  // Control is installed without AnyRounding, so the constant load sees the caller's rounding
  // field. No status is read back.
  TOperation operation(Control);
  TExtended result;
  // A Which outside the listed cases leaves result at its default, all zero bits, which is +0.
  switch (Which) {
    case TConstant::kOne:
      asm volatile("fld1\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
    case TConstant::kLog2Ten:
      asm volatile("fldl2t\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
    case TConstant::kLog2E:
      asm volatile("fldl2e\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
    case TConstant::kPi:
      asm volatile("fldpi\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
    case TConstant::kLog10Two:
      asm volatile("fldlg2\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
    case TConstant::kLnTwo:
      asm volatile("fldln2\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
    case TConstant::kZero:
      asm volatile("fldz\n\tfstpt %0" : "=m"(result) : : "memory", "st");
      break;
  }
  return result;
}

template <>
std::uint32_t TUnit::ToFloat(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  std::uint32_t result = 0;
  std::uint16_t status = 0;
  // The status is read after fstps, because the narrowing store is what raises Overflow, Underflow
  // or Precision.
  asm volatile("fldt %[a]\n\tfstps %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(A)
               : "memory", "st");
  Flags |= Exceptions(status);
  return result;
}

template <>
std::uint64_t TUnit::ToDouble(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  std::uint64_t result = 0;
  std::uint16_t status = 0;
  asm volatile("fldt %[a]\n\tfstpl %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(A)
               : "memory", "st");
  Flags |= Exceptions(status);
  return result;
}

template <>
std::int64_t TUnit::ToInteger(TExtended A, int Bytes, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  std::uint16_t status = 0;
  std::int64_t result = 0;
  // Bytes 2 and 4 pick the narrower fistp; any other value stores 64 bits. For example, A =
  // 40000.0 with Bytes 2 stores 0x8000 and raises Invalid, and the sign extension returns -32768.
  if (Bytes == 2) {
    std::int16_t word = 0;
    asm volatile("fldt %[a]\n\tfistps %[r]\n\tfnstsw %[sw]"
                 : [r] "=m"(word), [sw] "=m"(status)
                 : [a] "m"(A)
                 : "memory", "st");
    result = word;
  } else if (Bytes == 4) {
    std::int32_t word = 0;
    asm volatile("fldt %[a]\n\tfistpl %[r]\n\tfnstsw %[sw]"
                 : [r] "=m"(word), [sw] "=m"(status)
                 : [a] "m"(A)
                 : "memory", "st");
    result = word;
  } else {
    asm volatile("fldt %[a]\n\tfistpll %[r]\n\tfnstsw %[sw]"
                 : [r] "=m"(result), [sw] "=m"(status)
                 : [a] "m"(A)
                 : "memory", "st");
  }
  Flags |= Exceptions(status);
  return result;
}

// The non-popping forms with ST(0) as destination: "fsub %st(1), %st" is
// ST(0) := ST(0) - ST(1) in this syntax (the popping forms' operand order
// is the one that differs between assemblers).
template <>
TExtended TUnit::Add(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  // The macro loads B first, so A is ST(0). The result is taken from ST(0) and B is popped; for
  // Subtract, A = 5 and B = 3 give 5 - 3 = 2.
  QUORVEL_BINARY("fadd %%st(1), %%st");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::Subtract(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_BINARY("fsub %%st(1), %%st");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::Multiply(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_BINARY("fmul %%st(1), %%st");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::Divide(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_BINARY("fdiv %%st(1), %%st");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::SquareRoot(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_UNARY("fsqrt");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::RoundToInteger(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_UNARY("frndint");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::Scale(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  // fscale leaves ST(1) in place; the macro's final fstp %st(0) pops it.
  QUORVEL_BINARY("fscale");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::PartialRemainder(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags,
                                  std::uint16_t& Conditions) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_BINARY("fprem");
  Flags |= Exceptions(status);
  // C2 set means the reduction is incomplete; the caller runs it again with the returned remainder
  // as A.
  Conditions = status & (kC0 | kC1 | kC2 | kC3);
  return result;
}

template <>
TExtended TUnit::TwoToXMinusOne(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_UNARY("f2xm1");
  Flags |= Exceptions(status);
  return result;
}

// ST(0) = X, ST(1) = Y; both pop to one result.
template <>
TExtended TUnit::YLog2X(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  // Y is loaded first so that X is ST(0). fyl2x pops once itself, so a single fstpt empties the
  // stack.
  asm volatile("fldt %[y]\n\tfldt %[x]\n\tfyl2x\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [x] "m"(X), [y] "m"(Y)
               : "memory", "st", "st(1)");
  Flags |= Exceptions(status);
  return result;
}

template <>
TExtended TUnit::PartialArctangent(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  // fpatan takes the quadrant from the signs of both operands, so X and Y keep their places as
  // they are with fyl2x.
  asm volatile("fldt %[y]\n\tfldt %[x]\n\tfpatan\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [x] "m"(X), [y] "m"(Y)
               : "memory", "st", "st(1)");
  Flags |= Exceptions(status);
  return result;
}

// fptan pushes 1.0 over the tangent unless it left its operand (C2); the
// 1.0 is dropped here, the caller pushes it.
template <>
TExtended TUnit::PartialTangent(TExtended A, std::uint16_t Control, unsigned& Flags,
                                std::uint16_t& Conditions) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  // The status goes both to memory and to AX for the test. With C2 (0x400) clear, fptan pushed 1.0
  // over the tangent; fstp %st(0) drops it so that fstpt stores the tangent. With C2 set, the
  // unchanged operand is stored. AX and the flags are clobbered.
  asm volatile(
      "fldt %[a]\n\tfptan\n\tfnstsw %[sw]\n\tfnstsw %%ax\n\ttestw $0x400, %%ax\n\tjnz 1f\n\tfstp "
      "%%st(0)\n1:\n\t"
      "fstpt %[r]"
      : [r] "=m"(result), [sw] "=m"(status)
      : [a] "m"(A)
      : "memory", "cc", "rax", "st", "st(1)");
  Flags |= Exceptions(status);
  // Only C2 is reported, which marks an operand left unreduced.
  Conditions = status & kC2;
  return result;
}

template <>
TExtended TUnit::Sine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_UNARY("fsin");
  Flags |= Exceptions(status);
  Conditions = status & kC2;
  return result;
}

template <>
TExtended TUnit::Cosine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  TOperation operation(Control);
  TExtended result;
  std::uint16_t status = 0;
  QUORVEL_UNARY("fcos");
  Flags |= Exceptions(status);
  Conditions = status & kC2;
  return result;
}

template <>
std::uint16_t TUnit::Compare(TExtended A, TExtended B, unsigned& Flags) {
  // fcompp pops both operands and rounds nothing, so the default word with AnyRounding is enough.
  TOperation operation(0x037F, true);
  std::uint16_t status = 0;
  asm volatile("fldt %[b]\n\tfldt %[a]\n\tfcompp\n\tfnstsw %[sw]"
               : [sw] "=m"(status)
               : [a] "m"(A), [b] "m"(B)
               : "memory", "st", "st(1)");
  Flags |= Exceptions(status);
  // C1 is left out of the result. A < B gives C0 (0x0100), equal operands give C3, and a NaN gives
  // C0 | C2 | C3 = 0x4500.
  return status & (kC0 | kC2 | kC3);
}

#undef QUORVEL_BINARY
#undef QUORVEL_UNARY

}  // namespace quorvel::x87

#endif  // __x86_64__
