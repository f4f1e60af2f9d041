/*
 * Runs a compiled routine's x86 machine code by simulation instead of natively, aiming for the
 * same result bits as a native run. The constructor decodes the bytes once into steps and resolves
 * each direct jump to a step index. Each Run builds a fresh TMachine that walks the steps, sending
 * each one through Execute to ExecuteArithmetic or ExecuteInteger. The machine keeps an
 * eight-register x87 stack with status and control words, four 32-bit integer registers with their
 * flags, and a private push/pop stack. Memory operands are checked against the routine's blocks,
 * and an unmasked x87 exception stays pending until the next waiting instruction or the return.
 * DecodedRoutine keeps each thread's last decoded routine so that repeated runs of one object
 * decode it only once.
 */
#include "quorvel/Interpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "X87Arithmetic.h"
#include "X87HostRun.h"
#include "quorvel/Instruction.h"

namespace quorvel {
namespace {

using Op = TOperation;
using Kind = TOperandKind;
using x87::TExtended;

// The unit that computes each x87 operation: the processor's own where it
// has one, so that an interpreted run gives the native run's bits.
#if defined(__x86_64__)
using TUnit = x87::THostUnit;
#else
using TUnit = x87::TSoftwareUnit;
#endif

// The masked response to an invalid operation: the "real indefinite" QNaN.
constexpr TExtended kIndefinite{0xC000000000000000ull, 0xFFFF};
// The six x87 exception bits (invalid, denormal, zero divide, overflow, underflow, precision), at
// the same positions in the status and control words, so `Flags & ~control & kExceptionFlags`
// gives the raised flags that are unmasked.
constexpr unsigned kExceptionFlags = 0x3F;
constexpr unsigned kStackFault = 0x40;  // with Invalid: a register was empty, or full
constexpr std::uint16_t kConditions = x87::kC0 | x87::kC1 | x87::kC2 | x87::kC3;
// Instructions between two looks at the stop request, besides every jump
// back: a few microseconds of straight code at most.
constexpr int kStopCheckInterval = 4096;
// The deepest nesting of integrals (256 levels) pushes three words a
// level; a routine that pushes more than this is not one the compiler
// wrote.
constexpr int kMachineStackWords = 4096;

// The fault an x87 status word's flags report, the first of them when
// several are set, as the guarded native run reports it.
TRunFault FaultOfFlags(unsigned Flags) {
  // Checked in priority order: a word with both the invalid and overflow flags set reports
  // InvalidOperation.
  if (Flags & x87::kInvalid) return TRunFault::InvalidOperation;
  if (Flags & x87::kZeroDivide) return TRunFault::DivisionByZero;
  if (Flags & x87::kOverflow) return TRunFault::Overflow;
  return TRunFault::InvalidOperation;  // an unmasked denormal, underflow or precision flag
}

// x87 instructions that first deliver an unmasked exception left pending by
// an earlier one; the no-wait forms (fnstsw, fnstcw) do not.
bool Waits(Op Operation) {
  switch (Operation) {
    case Op::kFnstsw:
    case Op::kFnstcw:
      return false;
    default:
      // Relies on the TOperation enumeration placing every x87 operation between kFld and kFwait;
      // integer operations fall outside and never deliver a pending exception.
      return Operation >= Op::kFld && Operation <= Op::kFwait;
  }
}

// The x86 parity flag looks only at the low byte: 0x103 keeps 0x03, which has two set bits, so the
// result is even.
bool EvenParity(std::uint32_t Value) { return std::popcount(Value & 0xFFu) % 2 == 0; }

long double ToLongDouble(TExtended Value) {
#if defined(__x86_64__) || defined(__i386__)
  // On x86 a long double is the 80-bit format itself: the mantissa goes in the first 8 bytes and
  // sign with exponent in the next 2, matching the little-endian layout.
  long double result = 0.0L;
  std::memcpy(&result, &Value.Mantissa, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&result) + 8, &Value.SignExponent, 2);
  return result;
#else
  // A wider long double holds every 80-bit value exactly.
  const bool negative = (Value.SignExponent & 0x8000) != 0;
  const int exponent = Value.SignExponent & 0x7FFF;
  long double magnitude = 0.0L;
  if (exponent == 0x7FFF) {
    // Shifting left by one drops the explicit integer bit, so only the fraction bits decide
    // between infinity and NaN.
    magnitude = (Value.Mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else {
    // The mantissa carries its integer bit: 1.0 is 2^63 with exponent 16383, giving 2^63 ×
    // 2^(16383−16383−63) = 1. Exponent 0 (denormals) scales as exponent 1.
    magnitude =
        std::ldexp(static_cast<long double>(Value.Mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
#endif
}

#if defined(__x86_64__)
using THostControl = x87::THostRun;
#else
struct THostControl {
  explicit THostControl(std::uint16_t) {}
  void Load(std::uint16_t) {}
};
#endif

// Pairs a decoded instruction with its jump target as a step index, so a taken jump needs no
// address lookup during a run.
struct TStep {
  TInstruction Instruction;
  std::int32_t Target = -1;  // the step a jump with a displacement leads to; -1: none there
};

}  // namespace

// The decoded form of one routine; runs only read it.
struct TInterpretedRoutine::TDecoded {
  bool Present = false;  // the object held a routine
  std::uint32_t Base = 0;
  // The routine's instructions in order, then one unknown instruction that
  // a run reaches only by running off the end.
  std::vector<TStep> Steps;
  // Sized to the code's bytes. Offsets inside an instruction hold -1, so a jump into the middle of
  // one is not followed.
  std::vector<std::int32_t> StepAt;  // by code offset: the step that begins there, or -1
  // Disjoint, in address order.
  std::vector<TCompile::TRoutineBlock> Blocks;

  std::int32_t StepOfAddress(std::uint32_t Address) const {
    // Unsigned subtraction: an address below Base wraps to a huge offset and fails the size test.
    // With Base 0x1000, address 0xFFF gives 0xFFFFFFFF and so -1.
    const std::uint32_t offset = Address - Base;
    return offset < StepAt.size() ? StepAt[offset] : -1;
  }

  bool Allowed(std::uint32_t Address, std::uint32_t Bytes) const {
    // Since Blocks are sorted and disjoint, the last block starting at or before Address is the
    // only one that can contain it.
    auto after =
        std::upper_bound(Blocks.begin(), Blocks.end(), Address,
                         [](std::uint32_t A, const TCompile::TRoutineBlock& B) { return A < B.First; });
    if (after == Blocks.begin()) return false;
    const TCompile::TRoutineBlock& block = *(after - 1);
    // 64-bit sums keep a block ending at 2^32 from wrapping. Example: block 0x2000 of 0x100 bytes,
    // an 8-byte access at 0x20FC ends at 0x2104, past 0x2100, so it is refused.
    const std::uint64_t end = std::uint64_t{block.First} + block.Bytes;
    return std::uint64_t{Address} + Bytes <= end;
  }
};

namespace {

// Sorts the blocks and joins those that overlap or touch.
std::vector<TCompile::TRoutineBlock> Disjoint(std::vector<TCompile::TRoutineBlock> Blocks) {
  // Sorted by start so that Allowed can binary-search them.
  std::sort(
      Blocks.begin(), Blocks.end(),
      [](const TCompile::TRoutineBlock& A, const TCompile::TRoutineBlock& B) { return A.First < B.First; });
  std::vector<TCompile::TRoutineBlock> joined;
  for (const TCompile::TRoutineBlock& block : Blocks) {
    const std::uint64_t end = std::uint64_t{block.First} + block.Bytes;
    // A block starting exactly where the last one ends is joined too: [0x100, +0x10] and [0x110,
    // +8] become [0x100, +0x18].
    if (!joined.empty() && block.First <= std::uint64_t{joined.back().First} + joined.back().Bytes) {
      const std::uint64_t joinedEnd =
          std::max<std::uint64_t>(end, std::uint64_t{joined.back().First} + joined.back().Bytes);
      joined.back().Bytes = static_cast<std::uint32_t>(joinedEnd - joined.back().First);
    } else {
      joined.push_back(block);
    }
  }
  return joined;
}

// One run: the machine's state and the instructions' effects on it.
template <class Unit>
class TMachine {
 public:
  // Code must outlive the machine. Every other piece of state starts empty: no x87 register in
  // use, TOP 0, flags clear.
  TMachine(const TInterpretedRoutine::TDecoded& Code, std::uint16_t Control, TRunInterrupter* Interrupter)
      : code_(Code), interrupter_(Interrupter), control_(Control) {}

  TInterpretedResult Run();

 private:
  using A = x87::TArithmetic<Unit>;

  // ---- x87 register stack ----
  int Physical(int i) const { return (top_ + i) & 7; }
  // ST(i) is physical register (top + i) mod 8, as on the x87.
  bool Used(int i) const { return (used_ >> Physical(i)) & 1; }
  // ST(i), or the indefinite value with a stack fault flagged when empty.
  TExtended Read(int i, unsigned& Flags) const {
    if (Used(i)) return registers_[Physical(i)];
    Flags |= x87::kInvalid | kStackFault;
    return kIndefinite;
  }
  void Write(int i, TExtended Value) {
    registers_[Physical(i)] = Value;
    used_ = static_cast<std::uint8_t>(used_ | (1u << Physical(i)));
  }
  // Flags a stack overflow when the register a push takes is in use.
  void CheckPush(unsigned& Flags) const {
    // A push first moves TOP down by one, so the register it takes is the current ST(7).
    if (Used(7)) Flags |= x87::kInvalid | kStackFault;
  }
  void Push(TExtended Value) {
    // Adding 7 modulo 8 moves TOP down by one: from 0 it goes to 7.
    top_ = (top_ + 7) & 7;
    Write(0, Value);
  }
  void Pop() {
    // Only the tag is cleared; the old value stays in registers_ but is no longer readable through
    // Read.
    used_ = static_cast<std::uint8_t>(used_ & ~(1u << top_));
    top_ = (top_ + 1) & 7;
  }
  std::uint16_t StatusWord() const {
    std::uint16_t status = static_cast<std::uint16_t>(flags_ & (kExceptionFlags | kStackFault));
    if (pending_) status |= 0x8080;  // error summary and busy
    // TOP sits in bits 11–13. With TOP 5 and an exception pending, the word is 0x8080 | 0x2800 =
    // 0xA880 plus flags and condition codes.
    return static_cast<std::uint16_t>(status | conditions_ | (top_ << 11));
  }
  // Takes the flags an instruction raised. False when one of them is
  // unmasked: then the instruction changes nothing (the processor leaves
  // its destination and the stack as they were) and the exception waits for
  // the next waiting x87 instruction, or for the return.
  bool Commit(unsigned Flags) {
    // Flags are sticky across instructions, as on the x87. With the default control word, all six
    // exceptions are masked and this always returns true.
    flags_ |= Flags;
    if (Flags & ~control_ & kExceptionFlags) {
      pending_ = true;
      return false;
    }
    return true;
  }

  // ---- memory ----
  std::uint32_t AddressOf(const TOperand& Operand) const {
    // 32-bit wraparound address. The register number is used here as it stands, with no masking.
    return registers32_[Operand.Register] + static_cast<std::uint32_t>(Operand.Displacement);
  }
  template <class T>
  bool Load(const TOperand& Operand, T& Value) {
    const std::uint32_t address = AddressOf(Operand);
    // A run touches only bytes inside the routine's blocks; anything else ends the run with
    // MemoryAccess before any byte is read. The 32-bit address is used directly as a host pointer,
    // so the blocks must lie in the low 4 GiB.
    if (!code_.Allowed(address, sizeof(T))) return Fail(TRunFault::MemoryAccess);
    std::memcpy(&Value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), sizeof(T));
    return true;
  }
  template <class T>
  bool Store(const TOperand& Operand, T Value) {
    const std::uint32_t address = AddressOf(Operand);
    if (!code_.Allowed(address, sizeof(T))) return Fail(TRunFault::MemoryAccess);
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &Value, sizeof(T));
    return true;
  }
  bool Fail(TRunFault Fault) {
    // Always returns false, so callers can write `return Fail(...)`.
    fault_ = Fault;
    return false;
  }

  // ---- integer flags ----
  void ResultFlags(std::uint32_t Result) {
    // Zero, sign and parity come from the result; callers set carry and overflow themselves.
    zf_ = Result == 0;
    sf_ = (Result >> 31) != 0;
    pf_ = EvenParity(Result);
  }
  std::uint32_t Subtract(std::uint32_t Left, std::uint32_t Right) {
    const std::uint32_t result = Left - Right;
    // Borrow is unsigned Left < Right. Overflow means the operands differ in sign and the result's
    // sign differs from Left: 0x80000000 − 1 = 0x7FFFFFFF sets overflow but not carry.
    cf_ = Left < Right;
    of_ = (((Left ^ Right) & (Left ^ result)) >> 31) != 0;
    ResultFlags(result);
    return result;
  }
  std::uint32_t AddWithCarry(std::uint32_t Left, std::uint32_t Right, bool Carry) {
    const std::uint64_t wide = std::uint64_t{Left} + Right + (Carry ? 1 : 0);
    const auto result = static_cast<std::uint32_t>(wide);
    cf_ = (wide >> 32) != 0;
    // Overflow means the operands share a sign and the result's sign differs: 0x7FFFFFFF + 1 =
    // 0x80000000 sets overflow, not carry.
    of_ = ((~(Left ^ Right) & (Left ^ result)) >> 31) != 0;
    ResultFlags(result);
    return result;
  }
  bool Holds(TCondition Condition) const {
    // After cmp 1, 2 the result 0xFFFFFFFF sets sf with of clear and a borrow, so both kL (signed
    // less) and kB (unsigned below) hold.
    switch (Condition) {
      case TCondition::kO:
        return of_;
      case TCondition::kNo:
        return !of_;
      case TCondition::kB:
        return cf_;
      case TCondition::kAe:
        return !cf_;
      case TCondition::kE:
        return zf_;
      case TCondition::kNe:
        return !zf_;
      case TCondition::kBe:
        return cf_ || zf_;
      case TCondition::kA:
        return !cf_ && !zf_;
      case TCondition::kS:
        return sf_;
      case TCondition::kNs:
        return !sf_;
      case TCondition::kP:
        return pf_;
      case TCondition::kNp:
        return !pf_;
      case TCondition::kL:
        return sf_ != of_;
      case TCondition::kGe:
        return sf_ == of_;
      case TCondition::kLe:
        return zf_ || sf_ != of_;
      case TCondition::kG:
        return !zf_ && sf_ == of_;
    }
    return false;
  }

  // ---- one instruction; false when the run ends with fault_ ----
  bool Execute(const TInstruction& In);
  bool ExecuteArithmetic(const TInstruction& In);
  bool ExecuteInteger(const TInstruction& In);
  // The register number of an x87 operand: 0 for ST, i for ST(i).
  static int StackIndex(const TOperand& Operand) {
    // Memory operands and operand-less forms mean ST(0).
    return Operand.Kind == Kind::kStackRegister ? Operand.Register : 0;
  }

  TInterpretedResult End(TRunFault Fault) const {
    // Only the fault is set; value and bits keep their defaults.
    TInterpretedResult result;
    result.Run.Fault = Fault;
    return result;
  }

  const TInterpretedRoutine::TDecoded& code_;
  TRunInterrupter* const interrupter_;
  std::uint16_t control_;
  // Initialised from control_, which is declared before it; putting this member above control_
  // would read control_ before it is set.
  THostControl host_{control_};
  TExtended registers_[8]{};
  std::uint8_t used_ = 0;  // bit r: physical register r is in use (its tag is not "empty")
  int top_ = 0;
  std::uint16_t conditions_ = 0;
  unsigned flags_ = 0;  // the status word's exception flags and stack fault
  bool pending_ = false;
  std::uint32_t registers32_[4]{};  // eax, ecx, edx, ebx
  bool cf_ = false, zf_ = false, sf_ = false, of_ = false, pf_ = false;
  std::uint32_t machineStack_[kMachineStackWords];  // [0, depth_) in use; not cleared per run
  int depth_ = 0;
  // Set to the following step before each instruction; the register-indirect jmp overwrites it.
  std::int32_t next_ = 0;  // the step after the current one
  bool returned_ = false;
  TRunFault fault_ = TRunFault::None;
};

template <class Unit>
TInterpretedResult TMachine<Unit>::Run() {
  // An object holding no routine fails at once, before any stop check.
  if (!code_.Present) return End(TRunFault::InvalidOperation);
  if (interrupter_ != nullptr && interrupter_->StopRequested()) return End(TRunFault::Stopped);
  std::int32_t at = 0;
  int sinceCheck = 0;
  for (;;) {
    const TStep& step = code_.Steps[static_cast<std::size_t>(at)];
    const TInstruction& in = step.Instruction;
    // As on the processor, a pending exception is delivered before the waiting instruction does
    // anything. It is reported as the first unmasked flag.
    if (pending_ && Waits(in.Operation)) return End(FaultOfFlags(flags_ & ~control_));
    next_ = at + 1;
    // Direct branches are decided here. An untaken conditional branch goes on to Execute, whose
    // kJcc case does nothing.
    if (in.HasBranchTarget && (in.Operation == Op::kJmp || Holds(in.Condition))) {
      // The target lies outside the routine or inside an instruction.
      if (step.Target < 0) return End(TRunFault::UnsupportedCode);
      next_ = step.Target;
    } else if (!Execute(in)) {
      return End(fault_);
    }
    if (returned_) break;
    // Every backward or self jump checks for a stop, so no loop runs unchecked. Straight code
    // checks every kStopCheckInterval steps: at step 4096, 8192 and so on.
    if (next_ <= at || ++sinceCheck >= kStopCheckInterval) {
      sinceCheck = 0;
      if (interrupter_ != nullptr && interrupter_->StopRequested()) return End(TRunFault::Stopped);
    }
    at = next_;
  }
  // Every push must have been popped by the return.
  if (depth_ != 0) return End(TRunFault::UnsupportedCode);  // the return would not find its caller
  if (pending_) return End(FaultOfFlags(flags_ & ~control_));
  // Exactly one x87 register may hold a value at the return: the result.
  if (std::popcount(used_) != 1) return End(TRunFault::StackImbalance);
  // When the one register in use is not ST(0), the result is the indefinite value.
  const TExtended value = Used(0) ? registers_[top_] : kIndefinite;
  TInterpretedResult result;
  result.Run.Value = ToLongDouble(value);
  // The raw bits are returned too, so a caller can compare them exactly with a native run.
  result.Mantissa = value.Mantissa;
  result.SignExponent = value.SignExponent;
  return result;
}

template <class Unit>
bool TMachine<Unit>::Execute(const TInstruction& In) {
  const TOperand& first = In.Operands[0];
  unsigned flags = 0;
  switch (In.Operation) {
    case Op::kUnknown:
      return Fail(TRunFault::UnsupportedCode);

    // ---- loads, stores, exchanges ----
    case Op::kFld: {
      TExtended value;
      if (first.Kind == Kind::kMemory) {
        std::uint64_t bits = 0;
        // Only double-precision memory loads are modelled; any other width ends the run.
        if (first.Bytes != 8) return Fail(TRunFault::UnsupportedCode);
        if (!Load(first, bits)) return false;
        value = A::FromDouble(bits, flags);
      } else {
        value = Read(StackIndex(first), flags);
      }
      CheckPush(flags);
      // On a masked stack fault, the indefinite value is pushed. If the fault is unmasked, nothing
      // is pushed and the exception waits.
      if (Commit(flags)) Push((flags & kStackFault) ? kIndefinite : value);
      return true;
    }
    case Op::kFild: {
      std::int64_t integer = 0;
      if (first.Bytes != 8) return Fail(TRunFault::UnsupportedCode);
      if (!Load(first, integer)) return false;
      CheckPush(flags);
      if (Commit(flags)) Push((flags & kStackFault) ? kIndefinite : A::FromInteger(integer));
      return true;
    }
    case Op::kFst:
    case Op::kFstp: {
      const TExtended value = Read(0, flags);
      if (first.Kind == Kind::kMemory) {
        if (first.Bytes != 8) return Fail(TRunFault::UnsupportedCode);
        // The conversion uses control_ for rounding. An unmasked exception leaves both memory and
        // the stack unchanged.
        const std::uint64_t bits = A::ToDouble(value, control_, flags);
        if (!Commit(flags)) return true;
        if (!Store(first, bits)) return false;
      } else {
        if (!Commit(flags)) return true;
        // A register destination takes the 80-bit value without conversion.
        Write(StackIndex(first), value);
      }
      if (In.Operation == Op::kFstp) Pop();
      return true;
    }
    case Op::kFistp: {
      const TExtended value = Read(0, flags);
      if (first.Bytes != 4 && first.Bytes != 2 && first.Bytes != 8) return Fail(TRunFault::UnsupportedCode);
      // Computed as 64 bits, then cut to the operand's width when stored.
      const std::int64_t integer = A::ToInteger(value, first.Bytes, control_, flags);
      if (!Commit(flags)) return true;
      bool stored = false;
      if (first.Bytes == 2) stored = Store(first, static_cast<std::int16_t>(integer));
      if (first.Bytes == 4) stored = Store(first, static_cast<std::int32_t>(integer));
      if (first.Bytes == 8) stored = Store(first, integer);
      if (!stored) return false;
      Pop();
      return true;
    }
    case Op::kFxch: {
      const int i = StackIndex(first);
      // Both values are read before either write, so the swap holds. With i = 0 the same value is
      // written back twice.
      const TExtended top = Read(0, flags), other = Read(i, flags);
      if (Commit(flags)) {
        Write(0, other);
        Write(i, top);
      }
      return true;
    }
    case Op::kFfree:
      // Only the tag is cleared: TOP does not move, and no flag is raised.
      used_ = static_cast<std::uint8_t>(used_ & ~(1u << Physical(StackIndex(first))));
      return true;
    case Op::kFld1:
    case Op::kFldl2t:
    case Op::kFldl2e:
    case Op::kFldpi:
    case Op::kFldlg2:
    case Op::kFldln2:
    case Op::kFldz: {
      // Relies on the seven constant loads being consecutive in TOperation, in the same order as
      // x87::TConstant: kFldpi − kFld1 = 3.
      const auto which =
          static_cast<x87::TConstant>(static_cast<int>(In.Operation) - static_cast<int>(Op::kFld1));
      CheckPush(flags);
      if (Commit(flags)) Push((flags & kStackFault) ? kIndefinite : A::LoadConstant(which, control_));
      return true;
    }

    // ---- comparisons and control ----
    case Op::kFcom:
    case Op::kFcomp:
    case Op::kFcompp: {
      // fcompp always compares ST with ST(1) and pops twice.
      const int i = In.Operation == Op::kFcompp ? 1 : StackIndex(first);
      const TExtended a = Read(0, flags), b = Read(i, flags);
      // The masked response to an empty register is "unordered": C3, C2 and C0 set.
      const std::uint16_t conditions =
          (flags & kStackFault) ? kConditions & ~x87::kC1 : A::Compare(a, b, flags);
      if (!Commit(flags)) return true;
      // C1 is never taken from the comparison, so it ends up clear.
      conditions_ = conditions & (x87::kC0 | x87::kC2 | x87::kC3);
      if (In.Operation != Op::kFcom) Pop();
      if (In.Operation == Op::kFcompp) Pop();
      return true;
    }
    case Op::kFnstsw:
      // fnstsw ax: only the low half of register 0 changes. Being a no-wait form, it leaves a
      // pending exception pending.
      registers32_[0] = (registers32_[0] & 0xFFFF0000u) | StatusWord();
      return true;
    case Op::kFldcw: {
      std::uint16_t word = 0;
      if (!Load(first, word)) return false;
      control_ = word;
      // The arithmetic unit is given the new word too, so its rounding and precision follow what
      // the routine loads.
      host_.Load(control_);
      // A flag that the new word unmasks is raised by the next waiting instruction.
      if (flags_ & ~control_ & kExceptionFlags) pending_ = true;
      return true;
    }
    case Op::kFnstcw:
      // Stores the two-byte control word.
      return Store(first, control_);
    case Op::kFwait:
      // The pending check at the top of Run is the whole effect of fwait.
      return true;

    default:
      break;
  }
  // Relies on every arithmetic operation lying between kFadd and kFcos in TOperation.
  if (In.Operation >= Op::kFadd && In.Operation <= Op::kFcos) return ExecuteArithmetic(In);
  return ExecuteInteger(In);
}

template <class Unit>
bool TMachine<Unit>::ExecuteArithmetic(const TInstruction& In) {
  unsigned flags = 0;
  std::uint16_t conditions = 0;
  switch (In.Operation) {
    case Op::kFadd:
    case Op::kFaddp:
    case Op::kFsub:
    case Op::kFsubp:
    case Op::kFsubr:
    case Op::kFsubrp:
    case Op::kFmul:
    case Op::kFmulp:
    case Op::kFdiv:
    case Op::kFdivp:
    case Op::kFdivr:
    case Op::kFdivrp: {
      if (In.OperandCount != 2) return Fail(TRunFault::UnsupportedCode);
      // d is the destination and s the source; the reversed forms compute s op d. For fsubr ST(1),
      // ST the result is ST − ST(1), stored into ST(1).
      const int d = StackIndex(In.Operands[0]), s = StackIndex(In.Operands[1]);
      const TExtended dv = Read(d, flags), sv = Read(s, flags);
      // The indefinite value is the masked response when either register is empty.
      TExtended result = kIndefinite;
      if (!(flags & kStackFault)) {
        switch (In.Operation) {
          case Op::kFadd:
          case Op::kFaddp:
            result = A::Add(dv, sv, control_, flags);
            break;
          case Op::kFsub:
          case Op::kFsubp:
            result = A::Subtract(dv, sv, control_, flags);
            break;
          case Op::kFsubr:
          case Op::kFsubrp:
            result = A::Subtract(sv, dv, control_, flags);
            break;
          case Op::kFmul:
          case Op::kFmulp:
            result = A::Multiply(dv, sv, control_, flags);
            break;
          case Op::kFdiv:
          case Op::kFdivp:
            result = A::Divide(dv, sv, control_, flags);
            break;
          default:
            result = A::Divide(sv, dv, control_, flags);
            break;
        }
      }
      if (!Commit(flags)) return true;
      // The write comes before the pop. For popping forms the destination is then renumbered one
      // lower.
      Write(d, result);
      const bool pops = In.Operation == Op::kFaddp || In.Operation == Op::kFsubp ||
                        In.Operation == Op::kFsubrp || In.Operation == Op::kFmulp ||
                        In.Operation == Op::kFdivp || In.Operation == Op::kFdivrp;
      if (pops) Pop();
      return true;
    }
    case Op::kFchs:
    case Op::kFabs: {
      TExtended value = Read(0, flags);
      if (!Commit(flags)) return true;
      // Only the sign bit changes. On a stack fault the indefinite value is written back as read.
      if (!(flags & kStackFault))
        value.SignExponent =
            In.Operation == Op::kFchs ? value.SignExponent ^ 0x8000 : value.SignExponent & 0x7FFF;
      Write(0, value);
      return true;
    }
    case Op::kFsqrt:
    case Op::kFrndint:
    case Op::kF2xm1: {
      const TExtended value = Read(0, flags);
      TExtended result = kIndefinite;
      if (!(flags & kStackFault))
        result = In.Operation == Op::kFsqrt     ? A::SquareRoot(value, control_, flags)
                 : In.Operation == Op::kFrndint ? A::RoundToInteger(value, control_, flags)
                                                : A::TwoToXMinusOne(value, control_, flags);
      if (Commit(flags)) Write(0, result);
      return true;
    }
    case Op::kFscale:
    case Op::kFprem: {
      const TExtended a = Read(0, flags), b = Read(1, flags);
      TExtended result = kIndefinite;
      if (!(flags & kStackFault))
        result = In.Operation == Op::kFscale ? A::Scale(a, b, control_, flags)
                                             : A::PartialRemainder(a, b, control_, flags, conditions);
      if (!Commit(flags)) return true;
      Write(0, result);
      // fprem sets C0 through C3 as PartialRemainder returned them, replacing the earlier values.
      if (In.Operation == Op::kFprem) conditions_ = conditions & kConditions;
      return true;
    }
    case Op::kFyl2x:
    case Op::kFpatan: {
      const TExtended x = Read(0, flags), y = Read(1, flags);
      TExtended result = kIndefinite;
      if (!(flags & kStackFault))
        result = In.Operation == Op::kFyl2x ? A::YLog2X(x, y, control_, flags)
                                            : A::PartialArctangent(x, y, control_, flags);
      if (!Commit(flags)) return true;
      // These operate on ST(1) and ST, write ST(1), then pop, so the result ends in ST.
      Write(1, result);
      Pop();
      return true;
    }
    case Op::kFptan:
    case Op::kFsin:
    case Op::kFcos: {
      const TExtended value = Read(0, flags);
      TExtended result = kIndefinite;
      if (!(flags & kStackFault)) {
        result = In.Operation == Op::kFptan  ? A::PartialTangent(value, control_, flags, conditions)
                 : In.Operation == Op::kFsin ? A::Sine(value, control_, flags, conditions)
                                             : A::Cosine(value, control_, flags, conditions);
      }
      // C2 set means the operand was out of range and not reduced. On a stack fault conditions
      // stays 0, which counts as reduced.
      const bool reduced = !(conditions & x87::kC2);
      // Only an fptan that completes pushes 1.0, so only then can the push overflow the stack.
      if (In.Operation == Op::kFptan && reduced) CheckPush(flags);
      if (!Commit(flags)) return true;
      // Only C2 changes; C0, C1 and C3 keep their earlier values.
      conditions_ = static_cast<std::uint16_t>((conditions_ & ~x87::kC2) | (conditions & x87::kC2));
      Write(0, result);
      if (In.Operation == Op::kFptan && reduced) Push(A::LoadConstant(x87::TConstant::kOne, control_));
      return true;
    }
    default:
      return Fail(TRunFault::UnsupportedCode);
  }
}

template <class Unit>
bool TMachine<Unit>::ExecuteInteger(const TInstruction& In) {
  const TOperand& first = In.Operands[0];
  const TOperand& second = In.Operands[1];
  // The register number is masked to 0–3, so every register operand maps to one of the four held.
  auto reg = [this](const TOperand& Operand) -> std::uint32_t& { return registers32_[Operand.Register & 3]; };
  switch (In.Operation) {
    case Op::kMov:
      if (first.Kind == Kind::kRegister && second.Kind == Kind::kImmediate) {
        reg(first) = second.Immediate;
        return true;
      }
      if (first.Kind == Kind::kRegister && second.Kind == Kind::kMemory) return Load(second, reg(first));
      if (first.Kind == Kind::kMemory && second.Kind == Kind::kRegister) return Store(first, reg(second));
      // Other operand forms of mov end the run at the bottom of the switch.
      break;
    case Op::kCmp:
      // Only register against a full 32-bit immediate.
      Subtract(reg(first), second.Immediate);
      return true;
    case Op::kAdd:
      // The 8-bit immediate is sign-extended: 0xF8 becomes −8, that is 0xFFFFFFF8.
      reg(first) = AddWithCarry(
          reg(first), static_cast<std::uint32_t>(static_cast<std::int8_t>(second.Immediate)), false);
      return true;
    case Op::kSub:
      reg(first) =
          Subtract(reg(first), static_cast<std::uint32_t>(static_cast<std::int8_t>(second.Immediate)));
      return true;
    case Op::kImul: {
      std::int32_t factor = 0;
      if (!Load(second, factor)) return false;
      // The product is formed in 64 bits. 0x10000 × 0x10000 = 2^32 truncates to 0, so carry and
      // overflow are set; zero, sign and parity keep their old values.
      const std::int64_t product = std::int64_t{factor} * static_cast<std::int32_t>(In.Operands[2].Immediate);
      reg(first) = static_cast<std::uint32_t>(product);
      cf_ = of_ = product != static_cast<std::int32_t>(product);
      return true;
    }
    case Op::kOr: {
      std::uint16_t word = 0;
      if (!Load(first, word)) return false;
      // Both the OR and its flags are 16-bit: the sign comes from bit 15.
      word = static_cast<std::uint16_t>(word | second.Immediate);
      cf_ = of_ = false;
      zf_ = word == 0;
      sf_ = (word >> 15) != 0;
      pf_ = EvenParity(word);
      return Store(first, word);
    }
    case Op::kAdc: {
      std::uint32_t value = 0;
      if (!Load(first, value)) return false;
      // Adds the carry left by the previous instruction.
      return Store(first, AddWithCarry(value, reg(second), cf_));
    }
    case Op::kTest:
      cf_ = of_ = false;
      ResultFlags(reg(first) & reg(second));
      return true;
    case Op::kNeg: {
      const std::uint32_t value = reg(first);
      // Done as 0 − value, so carry is set for every nonzero value.
      reg(first) = Subtract(0, value);
      return true;
    }
    case Op::kShr: {
      const std::uint32_t value = reg(first);
      // Shifts by one: carry takes the bit shifted out, overflow the original top bit.
      cf_ = (value & 1) != 0;
      of_ = (value >> 31) != 0;
      reg(first) = value >> 1;
      ResultFlags(value >> 1);
      return true;
    }
    case Op::kPush:
      // push and pop use a private word array, not memory. Overflowing or underflowing it ends the
      // run.
      if (depth_ == kMachineStackWords) return Fail(TRunFault::UnsupportedCode);
      machineStack_[depth_++] = reg(first);
      return true;
    case Op::kPop:
      if (depth_ == 0) return Fail(TRunFault::UnsupportedCode);
      reg(first) = machineStack_[--depth_];
      return true;
    case Op::kSahf: {
      // AH bits 7, 6, 2 and 0 become SF, ZF, PF and CF; OF keeps its value. After fnstsw ax, this
      // maps C0, C2 and C3 onto CF, PF and ZF.
      const std::uint32_t ah = registers32_[0] >> 8;
      sf_ = (ah & 0x80) != 0;
      zf_ = (ah & 0x40) != 0;
      pf_ = (ah & 0x04) != 0;
      cf_ = (ah & 0x01) != 0;
      return true;
    }
    case Op::kStc:
      cf_ = true;
      return true;
    case Op::kJmp:  // jmp rax: to an instruction of the routine, or nowhere
      // jmp through register 0, which must hold the address where a step begins.
      next_ = code_.StepOfAddress(registers32_[0]);
      return next_ >= 0 || Fail(TRunFault::UnsupportedCode);
    case Op::kJcc:
      return true;  // not taken
    case Op::kRet:
      // The loop stops after this step; Run then checks stack balance and pending exceptions.
      returned_ = true;
      return true;
    default:
      break;
  }
  return Fail(TRunFault::UnsupportedCode);
}

}  // namespace

TInterpretedRoutine::TInterpretedRoutine(const TCompile& Compiled) {
  std::uint32_t base = 0;
  // Fills base with the address the code was built for.
  const std::vector<std::uint8_t> code = Compiled.GetExeCode(&base);
  std::vector<TCompile::TRoutineBlock> blocks = Compiled.GetRoutineBlocks();
  // No blocks: the object holds no routine (GetExeCode may still hold bytes
  // of one that failed).
  const std::span<const std::uint8_t> bytes =
      blocks.empty() ? std::span<const std::uint8_t>() : std::span(code);
  *this = TInterpretedRoutine(bytes, base, std::move(blocks));
}

TInterpretedRoutine::TInterpretedRoutine(std::span<const std::uint8_t> Code, std::uint32_t Base,
                                         std::vector<TCompile::TRoutineBlock> Blocks) {
  auto decoded = std::make_unique<TDecoded>();
  const std::span<const std::uint8_t> code = Code;
  decoded->Blocks = Disjoint(std::move(Blocks));
  // Empty code marks the object as holding no routine, whatever blocks it was given.
  decoded->Present = !code.empty();
  decoded->Base = Base;
  const std::uint32_t base = Base;
  decoded->StepAt.assign(code.size(), -1);
  for (std::size_t at = 0; at < code.size();) {
    // Each instruction is decoded at its own address, so relative branch targets come out as
    // absolute addresses.
    const TInstruction in = DecodeInstruction(code.subspan(at), base + static_cast<std::uint32_t>(at));
    if (in.Length == 0) break;  // nothing after it can be told apart from data
    decoded->StepAt[at] = static_cast<std::int32_t>(decoded->Steps.size());
    decoded->Steps.push_back({in, -1});
    at += in.Length;
  }
  // Default step: running past the last decoded instruction reaches it and ends the run as
  // unsupported code.
  decoded->Steps.push_back({});  // the end: an unknown instruction
  // Resolved only once all steps exist, so forward jumps find their targets. A target at or past
  // the end of the code gets -1.
  for (TStep& step : decoded->Steps)
    if (step.Instruction.HasBranchTarget) step.Target = decoded->StepOfAddress(step.Instruction.BranchTarget);
  decoded_ = std::move(decoded);
}

TInterpretedRoutine::~TInterpretedRoutine() = default;
TInterpretedRoutine::TInterpretedRoutine(TInterpretedRoutine&&) noexcept = default;
TInterpretedRoutine& TInterpretedRoutine::operator=(TInterpretedRoutine&&) noexcept = default;

TInterpretedResult TInterpretedRoutine::Run(TRunInterrupter* Interrupter, std::uint16_t Control) const {
  // Each run gets a fresh machine, so nothing carries over between runs.
  TMachine<TUnit> machine(*decoded_, Control, Interrupter);
  return machine.Run();
}

namespace {

// The routine this thread decoded last, kept for the next run of the same
// code: a host that runs one object many times (a plot, a line's two runs)
// decodes it once. It is used again only when the object, the code's bytes
// and address and the routine's blocks are all what they were.
struct TLastDecoded {
  const TCompile* Object = nullptr;
  std::uint32_t Base = 0;
  std::vector<std::uint8_t> Code;
  std::vector<TCompile::TRoutineBlock> Blocks;
  std::unique_ptr<TInterpretedRoutine> Routine;
};

bool SameBlocks(const std::vector<TCompile::TRoutineBlock>& A,
                const std::vector<TCompile::TRoutineBlock>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](const TCompile::TRoutineBlock& X, const TCompile::TRoutineBlock& Y) {
                      return X.First == Y.First && X.Bytes == Y.Bytes;
                    });
}

const TInterpretedRoutine& DecodedRoutine(const TCompile& Compiled) {
  // Each thread keeps its own cached routine. The returned reference stays valid until this thread
  // decodes a different one.
  thread_local TLastDecoded last;
  std::uint32_t base = 0;
  std::vector<std::uint8_t> code = Compiled.GetExeCode(&base);
  std::vector<TCompile::TRoutineBlock> blocks = Compiled.GetRoutineBlocks();
  // The code is fetched and compared on every call, so a hit costs a copy and a compare instead of
  // a decode.
  if (last.Routine == nullptr || last.Object != &Compiled || last.Base != base || last.Code != code ||
      !SameBlocks(last.Blocks, blocks)) {
    last.Routine = std::make_unique<TInterpretedRoutine>(Compiled);
    last.Object = &Compiled;
    last.Base = base;
    last.Code = std::move(code);
    last.Blocks = std::move(blocks);
  }
  return *last.Routine;
}

}  // namespace

TGuardedResult InterpretedRun(const TCompile& Compiled, TRunInterrupter* Interrupter) {
  // Runs with the default control word and the per-thread cache.
  return DecodedRoutine(Compiled).Run(Interrupter).Run;
}

long double InterpretedCall(const TCompile& Compiled) {
  // The control word after finit: all exceptions masked, extended precision, round to nearest. It
  // is used where the processor's cannot be read.
  std::uint16_t control = 0x037F;
#if defined(__x86_64__)
  // Takes the caller's current control word, so the interpreted run rounds as a native call made
  // here would.
  asm volatile("fnstcw %0" : "=m"(control));
#endif
  // Decodes afresh without the cache.
  return TInterpretedRoutine(Compiled).Run(nullptr, control).Run.Value;
}

void InterpretedRunEach(const TCompile& Compiled, PTCmxFloat Variable, const TCmxFloat* Points,
                        std::size_t Count, long double* Results, TRunFault* Faults,
                        TRunInterrupter* Interrupter) {
  // Decoded once for all points; Results and Faults must each hold Count entries.
  const TInterpretedRoutine routine(Compiled);
  for (std::size_t i = 0; i < Count; ++i) {
    *Variable = Points[i];
    const TGuardedResult run = routine.Run(Interrupter).Run;
    Results[i] = run.Value;
    Faults[i] = run.Fault;
    // Once a run is stopped, the remaining points are reported stopped with value 0 instead of
    // run.
    if (run.Fault == TRunFault::Stopped) {
      for (std::size_t k = i + 1; k < Count; ++k) {
        Results[k] = 0.0L;
        Faults[k] = TRunFault::Stopped;
      }
      return;
    }
  }
}

}  // namespace quorvel
