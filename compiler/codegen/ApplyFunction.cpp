// Operator application: the division rewrite, constant folding and the
// dispatch of a function token to its code template, all by the function's
// row in the function table.
//
// Folds compute in long double (x87 extended) and round to a double once.
// The floating-point flags are cleared before each fold and read after it:
// an invalid operation, a division by zero or an overflow makes the fold a
// fault (kErrorFunctionDomain), and nothing in the code is changed by a
// failed fold.
#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "FunctionTable.h"
#include "IntegralNames.h"
#include "codegen/Folds.h"
#include "codegen/InstructionTexts.h"

namespace {

using quorvel::fold::LD;

#if !defined(QUORVEL_FOLDS_IN_SOFTWARE)
constexpr int kFoldFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
#endif

// Folds with the flags checked; false on a fault. The caller's flags are
// left as they were.
template <class F>
bool GuardedFold(F&& Fold, double& Result) {
#if !defined(QUORVEL_FOLDS_IN_SOFTWARE)
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile LD value = Fold();
  volatile double stored = static_cast<double>(value);  // the one rounding to a double
  const bool ok = std::fetestexcept(kFoldFaults) == 0;
  std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
  Result = stored;
  return ok;
#else
  quorvel::fold::ClearFoldFaults();
  const LD value = Fold();
  Result = static_cast<double>(value);  // the one rounding to a double
  return !quorvel::fold::FoldFaulted();
#endif
}

}  // namespace

// A division by a constant becomes a multiplication by its reciprocal; the
// right operand's load is replaced, the spill before it stays.
bool TCompile::RewriteDivision() {
  if (!FEnabledOptimizeDiv || !T_PTrueNow.IsConst || T_PTrueOld.IsConst ||
      !MayRewind(quorvel::x87::kLoadBytes))
    return false;
  const double r = T_PTrueNow.dValue;
  const double reciprocal = r != 0.0 ? 1.0 / r : std::numeric_limits<double>::infinity();
  T_PTrueNow.dValue = reciprocal;
  PExeAddressCode -= quorvel::x87::kLoadBytes;
  PExeAddressPMList -= 1;
  AddExeLoadConst(reciprocal);
  return true;
}

// Folds the function when its operands are known; may turn a power with a
// constant integral exponent into the integer power. True when folded.
bool TCompile::FoldConstants(const TBuiltIn*& Function) {
  if (!FEnabledOptimizeConst || !T_PTrueNow.IsConst) return false;
  const TFoldRule& fold = Function->Fold;
  const LD r = T_PTrueNow.dValue;
  double result = 0.0;
  if (fold.Two != nullptr) {
    if (T_PTrueOld.IsConst && MayRewind(ConstOperandBytes(2))) {
      const LD l = T_PTrueOld.dValue;
      if (!GuardedFold([&] { return fold.Two(l, r); }, result)) throw std::domain_error("fold");
      ReplaceByConst(2, result);
      return true;
    }
    const TCodeTemplate power = Function->Template;
    if (power == TCodeTemplate{&TCompile::Code_Power} || power == TCodeTemplate{&TCompile::Code_IntPower}) {
      double rounded = 0.0;
      if (!GuardedFold([&] { return quorvel::fold::Rounded(r); }, rounded)) throw std::domain_error("fold");
      static const TBuiltIn* const intPower = FindBuiltIn("@INTPOWER");
      if (rounded == static_cast<double>(r) && quorvel::fold::Fabs(r) < 2147483647.0L) Function = intPower;
    }
    return false;
  }
  if (fold.One != nullptr && MayRewind(ConstOperandBytes(1))) {
    if (!GuardedFold([&] { return fold.One(r); }, result)) throw std::domain_error("fold");
    ReplaceByConst(1, result);
    return true;
  }
  return false;
}

// Name is the token as it came, for the level an integral part carries.
void TCompile::EmitTemplate(const TBuiltIn& Function, const std::string& Name) {
  const TCodeTemplate& emit = Function.Template;
  if (emit.Emit != nullptr) {
    (this->*emit.Emit)();
    return;
  }
  const int level = quorvel::integral::Level(Name);  // '@' and letter case do not matter
  if (level < 0) throw std::invalid_argument("integral level");
  // A deeper block would lie outside the scratch area.
  if (level >= quorvel::integral::kLevels) {
    ErrorCode = kErrorIntegralFormat;
    return;
  }
  (this->*emit.EmitAtLevel)(level);
}

void TCompile::ApplyFunction(const std::string& Name, const TBuiltIn* Function) {
  try {
    static const TBuiltIn* const multiplication = FindBuiltIn("@MUL");
    const TBuiltIn* function = Function;
    if (function != nullptr && function->Template == TCodeTemplate{&TCompile::Code_Div} && RewriteDivision())
      function = multiplication;
    if (function != nullptr && FoldConstants(function)) return;

    // The short-circuit conditional keeps the states of the branch it keeps.
    const bool shortIf =
        function != nullptr && (function->Template == TCodeTemplate{&TCompile::Code_TCmSYS_IF_THEN} ||
                                function->Template == TCodeTemplate{&TCompile::Code_TCmSYS_IF_ELSE});
    if (!shortIf) {
      PushPTrue(T_PTrueOld);
      T_PTrueOld = T_PTrueNow;
      T_PTrueNow.IsConst = false;
    }
    // A name in no row (none comes from the front end) emits nothing.
    if (function != nullptr) EmitTemplate(*function, Name);
  } catch (const std::domain_error&) {  // a fold faulted
    ErrorCode = kErrorFunctionDomain;
  } catch (const std::invalid_argument&) {  // an integral name without its level
    ErrorCode = kErrorFunctionDomain;
  } catch (...) {  // no memory for the code, for one
    ErrorCode = kErrorUnknown;
  }
}
