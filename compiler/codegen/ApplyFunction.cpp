// Operator application: the division rewrite, constant folding and the
// dispatch of a function name to its code template.
//
// Folds compute in long double (x87 extended) and round to a double once.
// The floating-point flags are cleared before each fold and read after it:
// an invalid operation, a division by zero or an overflow makes the fold a
// fault (kErrorFunctionDomain), and nothing in the code is changed by a failed fold.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "IntegralNames.h"
#include "TextRules.h"
#include "quorvel/TCompile.h"

namespace {

using LD = long double;
constexpr LD kInfinity = std::numeric_limits<LD>::infinity();
constexpr LD kTwoTo63 = 9223372036854775808.0L;
constexpr int kFoldFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// ---- integer conversions through a signed 64-bit integer -------------------
// Out of range (or NaN) is an invalid operation, as the x87 conversion is.

bool FitsInt64(LD v) { return v > -kTwoTo63 - 1.0L && v < kTwoTo63; }

LD Truncated(LD v) {
  if (!FitsInt64(v)) {
    std::feraiseexcept(FE_INVALID);
    return v;
  }
  return static_cast<LD>(static_cast<std::int64_t>(v));
}

// Nearest integer, ties to even.
LD Rounded(LD v) {
  if (!FitsInt64(v)) {
    std::feraiseexcept(FE_INVALID);
    return v;
  }
  return static_cast<LD>(static_cast<std::int64_t>(std::nearbyintl(v)));
}

bool IsTrue(LD v) { return v != 0.0L; }
LD Truth(bool b) { return b ? 1.0L : 0.0L; }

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

// ---- two-operand folds (L left, R right) -----------------------------------

LD FoldDiv(LD l, LD r) {
  if (r != 0.0L) return l / r;
  return l >= 0.0L ? kInfinity : -kInfinity;
}
LD FoldDivE(LD l, LD r) { return r != 0.0L ? Truncated(l / r) : FoldDiv(l, r); }
LD FoldMod(LD l, LD r) { return l - Truncated(l / r) * r; }

LD FoldPower(LD l, LD r) {
  const LD k = Rounded(r);
  if (k == r && std::fabs(r) <= 2147483647.0L) return PowerBySquaring(l, static_cast<std::int64_t>(k));
  if (l == 0.0L) return 0.0L;
  return std::exp(r * std::log(l));
}

LD FoldIntPower(LD l, LD r) {
  const LD k = Rounded(r);
  if (!FitsInt64(k)) return k;  // already flagged invalid
  // The exponent is the low 32 bits of the rounded value, as a signed integer.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(k)));
  return PowerBySquaring(l, low);
}

struct TFold2Row {
  const char* Name;
  LD (*Fold)(LD, LD);
};
const TFold2Row Fold2Table[] = {
    {"@AND", [](LD l, LD r) { return Truth(IsTrue(l) && IsTrue(r)); }},
    {"@OR", [](LD l, LD r) { return Truth(IsTrue(l) || IsTrue(r)); }},
    {"@XOR", [](LD l, LD r) { return Truth(IsTrue(l) != IsTrue(r)); }},
    {"@TCMSYS_BOOLEANEQ", [](LD l, LD r) { return Truth(l == r); }},
    {"@TCMSYS_BOOLEANNE", [](LD l, LD r) { return Truth(l != r); }},
    {"@TCMSYS_BOOLEANLT", [](LD l, LD r) { return Truth(l < r); }},
    {"@TCMSYS_BOOLEANGT", [](LD l, LD r) { return Truth(l > r); }},
    {"@TCMSYS_BOOLEANLE", [](LD l, LD r) { return Truth(l <= r); }},
    {"@TCMSYS_BOOLEANGE", [](LD l, LD r) { return Truth(l >= r); }},
    {"@ADD", [](LD l, LD r) { return l + r; }},
    {"@SUB", [](LD l, LD r) { return l - r; }},
    {"@MUL", [](LD l, LD r) { return l * r; }},
    {"@DIV", FoldDiv},
    {"@DIVE", FoldDivE},
    {"@MOD", FoldMod},
    {"@POWER", FoldPower},
    {"@INTPOWER", FoldIntPower},
    {"@MAX", [](LD l, LD r) { return l > r ? l : r; }},
    {"@MIN", [](LD l, LD r) { return l < r ? l : r; }},
    {"@HYPOT", [](LD l, LD r) { return std::sqrt(l * l + r * r); }},
    {"@SQRADD", [](LD l, LD r) { return l * l + r * r; }},
    {"@ARCTAN2", [](LD l, LD r) { return std::atan2(l, r); }},
    {"@ARCTG2", [](LD l, LD r) { return std::atan2(l, r); }},
};

// ---- one-operand folds ----------------------------------------------------

LD FoldFloor(LD r) {
  const LD t = Truncated(r);
  return r - t < 0.0L ? t - 1.0L : t;
}
LD FoldCeil(LD r) {
  const LD t = Truncated(r);
  return r - t > 0.0L ? t + 1.0L : t;
}
// ln(R + sqrt(R^2 + 1)), taken at |R| and given R's sign: for R far below 0
// the sum cancels to 0 and its logarithm would be a division by zero.
LD FoldArcSinH(LD r) {
  const LD a = std::fabs(r);
  const LD result = std::log(a + std::sqrt(a * a + 1.0L));
  return r < 0.0L ? -result : result;
}
// R < 1 fails: the root or the logarithm leaves its domain.
LD FoldArcCosH(LD r) { return std::log(r + std::sqrt((r - 1.0L) / (r + 1.0L)) * (r + 1.0L)); }
LD FoldArcTanH(LD r) {
  if (r == 1.0L) return kInfinity;
  if (r == -1.0L) return -kInfinity;
  return 0.5L * std::log((1.0L + r) / (1.0L - r));
}

struct TFold1Row {
  const char* Name;
  LD (*Fold)(LD);
};
const TFold1Row Fold1Table[] = {
    {"@NOT", [](LD r) { return Truth(r == 0.0L); }},
    {"@BRACKET", [](LD r) { return r; }},
    {"@SQR", [](LD r) { return r * r; }},
    {"@SQR3", [](LD r) { return r * r * r; }},
    {"@SQR4", [](LD r) { return (r * r) * (r * r); }},
    {"@SQRT", [](LD r) { return std::sqrt(r); }},
    {"@REV", [](LD r) { return r == 0.0L ? kInfinity : 1.0L / r; }},
    {"@SIN", [](LD r) { return std::sin(r); }},
    {"@COS", [](LD r) { return std::cos(r); }},
    {"@TAN", [](LD r) { return std::tan(r); }},
    {"@TG", [](LD r) { return std::tan(r); }},
    {"@ARCSIN", [](LD r) { return std::asin(r); }},
    {"@ARCCOS", [](LD r) { return std::acos(r); }},
    {"@ARCTAN", [](LD r) { return std::atan(r); }},
    {"@ARCTG", [](LD r) { return std::atan(r); }},
    {"@SEC", [](LD r) { return 1.0L / std::cos(r); }},
    {"@CSC", [](LD r) { return 1.0L / std::sin(r); }},
    {"@CTG", [](LD r) { return 1.0L / std::tan(r); }},
    {"@COT", [](LD r) { return 1.0L / std::tan(r); }},
    {"@ARCSEC", [](LD r) { return std::acos(1.0L / r); }},
    {"@ARCCSC", [](LD r) { return std::asin(1.0L / r); }},
    {"@ARCCTG", [](LD r) { return std::atan(1.0L / r); }},
    {"@ARCCOT", [](LD r) { return std::atan(1.0L / r); }},
    {"@LN", [](LD r) { return std::log(r); }},
    {"@LOG", [](LD r) { return std::log10(r); }},
    {"@LOG10", [](LD r) { return std::log10(r); }},
    {"@LOG2", [](LD r) { return std::log2(r); }},
    {"@ABS", [](LD r) { return std::fabs(r); }},
    {"@FLOOR", FoldFloor},
    {"@INT", FoldFloor},
    {"@TRUNC", Truncated},
    {"@ROUND", Rounded},
    {"@CEIL", FoldCeil},
    {"@SGN", [](LD r) { return r > 0.0L ? 1.0L : (r < 0.0L ? -1.0L : 0.0L); }},
    {"@EXP", [](LD r) { return std::exp(r); }},
    {"@SINH", [](LD r) { return std::sinh(r); }},
    {"@COSH", [](LD r) { return std::cosh(r); }},
    {"@TANH", [](LD r) { return std::tanh(r); }},
    {"@TGH", [](LD r) { return std::tanh(r); }},
    {"@ARCSINH", FoldArcSinH},
    {"@ARCCOSH", FoldArcCosH},
    {"@ARCTANH", FoldArcTanH},
    {"@ARCTGH", FoldArcTanH},
    {"@SECH", [](LD r) { return 1.0L / std::cosh(r); }},
    {"@CSCH", [](LD r) { return 1.0L / std::sinh(r); }},
    {"@CTGH", [](LD r) { return 1.0L / std::tanh(r); }},
    {"@COTH", [](LD r) { return 1.0L / std::tanh(r); }},
    {"@ARCSECH", [](LD r) { return FoldArcCosH(1.0L / r); }},
    {"@ASECH", [](LD r) { return FoldArcCosH(1.0L / r); }},
    {"@ARCCSCH", [](LD r) { return FoldArcSinH(1.0L / r); }},
    {"@ACSCH", [](LD r) { return FoldArcSinH(1.0L / r); }},
    {"@ARCCOTH", [](LD r) { return FoldArcTanH(1.0L / r); }},
    {"@ARCCTGH", [](LD r) { return FoldArcTanH(1.0L / r); }},
    {"@ACOTH", [](LD r) { return FoldArcTanH(1.0L / r); }},
};

// ---- dispatch -------------------------------------------------------------

struct TDispatchRow {
  const char* Name;
  void (TCompile::*Emit)();
};

// Folds with the flags checked; false on a fault. The caller's flags are
// left as they were.
template <class F>
bool GuardedFold(F&& Fold, double& Result) {
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile LD value = Fold();
  volatile double stored = static_cast<double>(value);  // the one rounding to a double
  const bool ok = std::fetestexcept(kFoldFaults) == 0;
  std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
  Result = stored;
  return ok;
}

std::string UpperFunctionName(const std::string& Name) {
  std::string upper;
  upper.reserve(Name.size() + 1);
  if (Name.empty() || Name[0] != '@') upper.push_back('@');
  for (const char c : Name) upper.push_back(quorvel::text::UpperChar(c));
  return upper;
}

}  // namespace

// What a function name leads to: at most one fold and one template.
struct TCompile::TApplyRule {
  LD (*Fold1)(LD) = nullptr;
  LD (*Fold2)(LD, LD) = nullptr;
  void (TCompile::*Emit)() = nullptr;
};

// The dispatch table; also the reference the function table's entries must
// agree with.
const TCompile::TApplyRule* TCompile::FindApplyRule(std::string_view UpperName) {
  static const auto* rules = [] {
    static const TDispatchRow Dispatch[] = {
        {"@ADD", &TCompile::Code_Add},
        {"@SUB", &TCompile::Code_Sub},
        {"@MUL", &TCompile::Code_Mul},
        {"@DIV", &TCompile::Code_Div},
        {"@DIVE", &TCompile::Code_DivE},
        {"@MOD", &TCompile::Code_Mod},
        {"@POWER", &TCompile::Code_Power},
        {"@INTPOWER", &TCompile::Code_IntPower},
        {"@MAX", &TCompile::Code_Max},
        {"@MIN", &TCompile::Code_Min},
        {"@AND", &TCompile::Code_AND},
        {"@OR", &TCompile::Code_OR},
        {"@XOR", &TCompile::Code_XOR},
        {"@NOT", &TCompile::Code_NOT},
        {"@TCMSYS_BOOLEANEQ", &TCompile::Code_TCmSYS_BooleanEQ},
        {"@TCMSYS_BOOLEANNE", &TCompile::Code_TCmSYS_BooleanNE},
        {"@TCMSYS_BOOLEANLT", &TCompile::Code_TCmSYS_BooleanLT},
        {"@TCMSYS_BOOLEANGT", &TCompile::Code_TCmSYS_BooleanGT},
        {"@TCMSYS_BOOLEANLE", &TCompile::Code_TCmSYS_BooleanLE},
        {"@TCMSYS_BOOLEANGE", &TCompile::Code_TCmSYS_BooleanGE},
        {"@BRACKET", &TCompile::Code_Bracket},
        {"@SQR", &TCompile::Code_Sqr},
        {"@SQR3", &TCompile::Code_Sqr3},
        {"@SQR4", &TCompile::Code_Sqr4},
        {"@SQRT", &TCompile::Code_Sqrt},
        {"@REV", &TCompile::Code_Rev},
        {"@SIN", &TCompile::Code_Sin},
        {"@COS", &TCompile::Code_Cos},
        {"@TAN", &TCompile::Code_Tan},
        {"@TG", &TCompile::Code_Tan},
        {"@ARCSIN", &TCompile::Code_ArcSin},
        {"@ARCCOS", &TCompile::Code_ArcCos},
        {"@ARCTAN", &TCompile::Code_ArcTan},
        {"@ARCTG", &TCompile::Code_ArcTan},
        {"@ARCTAN2", &TCompile::Code_ArcTan2},
        {"@ARCTG2", &TCompile::Code_ArcTan2},
        {"@LN", &TCompile::Code_Ln},
        {"@LOG", &TCompile::Code_Log},
        {"@LOG10", &TCompile::Code_Log},
        {"@LOG2", &TCompile::Code_Log2},
        {"@TCMSYS_FLD_VALUE", &TCompile::Code_TCmSYS_Fld_Value},
        {"@TCMSYS_FSTP_VALUE", &TCompile::Code_TCmSYS_Fstp_Value},
        {"@ABS", &TCompile::Code_Abs},
        {"@FLOOR", &TCompile::Code_Floor},
        {"@INT", &TCompile::Code_Floor},
        {"@TRUNC", &TCompile::Code_Trunc},
        {"@ROUND", &TCompile::Code_Round},
        {"@CEIL", &TCompile::Code_Ceil},
        {"@SGN", &TCompile::Code_Sgn},
        {"@EXP", &TCompile::Code_Exp},
        {"@CTG", &TCompile::Code_Ctg},
        {"@COT", &TCompile::Code_Ctg},
        {"@SEC", &TCompile::Code_Sec},
        {"@CSC", &TCompile::Code_Csc},
        {"@HYPOT", &TCompile::Code_Hypot},
        {"@SQRADD", &TCompile::Code_SqrAdd},
        {"@SINH", &TCompile::Code_SinH},
        {"@COSH", &TCompile::Code_CosH},
        {"@TANH", &TCompile::Code_TanH},
        {"@TGH", &TCompile::Code_TanH},
        {"@ARCSINH", &TCompile::Code_ArcSinH},
        {"@ARCCOSH", &TCompile::Code_ArcCosH},
        {"@ARCTANH", &TCompile::Code_ArcTanH},
        {"@ARCTGH", &TCompile::Code_ArcTanH},
        {"@SECH", &TCompile::Code_SecH},
        {"@CSCH", &TCompile::Code_CscH},
        {"@CTGH", &TCompile::Code_CtgH},
        {"@COTH", &TCompile::Code_CtgH},
        {"@ARCSEC", &TCompile::Code_ArcSec},
        {"@ARCCSC", &TCompile::Code_ArcCsc},
        {"@ARCCTG", &TCompile::Code_ArcCtg},
        {"@ARCCOT", &TCompile::Code_ArcCtg},
        {"@ARCSECH", &TCompile::Code_ArcSecH},
        {"@ASECH", &TCompile::Code_ArcSecH},
        {"@ARCCSCH", &TCompile::Code_ArcCscH},
        {"@ACSCH", &TCompile::Code_ArcCscH},
        {"@ARCCOTH", &TCompile::Code_ArcCotH},
        {"@ARCCTGH", &TCompile::Code_ArcCotH},
        {"@ACOTH", &TCompile::Code_ArcCotH},
        {"@TCMSYS_IF_0", &TCompile::Code_TCmSYS_IF_0},
        {"@TCMSYS_IF_1", &TCompile::Code_TCmSYS_IF_1},
        {"@RND", &TCompile::Code_RND},
        {"@RAND", &TCompile::Code_RND},
        {"@RANDOM", &TCompile::Code_RND},
    };
    auto* map = new std::unordered_map<std::string_view, TApplyRule>;
    for (const auto& row : Dispatch) (*map)[row.Name].Emit = row.Emit;
    for (const auto& row : Fold1Table) (*map)[row.Name].Fold1 = row.Fold;
    for (const auto& row : Fold2Table) (*map)[row.Name].Fold2 = row.Fold;
    return map;
  }();
  const auto it = rules->find(UpperName);
  return it == rules->end() ? nullptr : &it->second;
}

TCodeTemplate TCompile::DispatchTemplate(const std::string& Name) {
  const std::string upper = UpperFunctionName(Name);
  if (quorvel::integral::IsPartName(upper)) {
    const std::string kind = quorvel::integral::TableName(upper);
    if (kind == "@TCMSYS_FF_0") return {nullptr, &TCompile::Code_TCmSYS_FF_0};
    if (kind == "@TCMSYS_FF_1") return {nullptr, &TCompile::Code_TCmSYS_FF_1};
    if (kind == "@TCMSYS_FF_2") return {nullptr, &TCompile::Code_TCmSYS_FF_2};
    return {};
  }
  const TApplyRule* rule = FindApplyRule(upper);
  if (rule == nullptr || rule->Emit == nullptr) return {};
  return {rule->Emit, nullptr};
}

// A division by a constant becomes a multiplication by its reciprocal; the
// right operand's load is replaced, the spill before it stays.
bool TCompile::RewriteDivision() {
  if (!FEnabledOptimizeDiv || !T_PTrueNow.IsConst || T_PTrueOld.IsConst) return false;
  const double r = T_PTrueNow.dValue;
  const double reciprocal = r != 0.0 ? 1.0 / r : std::numeric_limits<double>::infinity();
  T_PTrueNow.dValue = reciprocal;
  PExeAddressCode -= 7;
  PExeAddressPMList -= 1;
  AddExeLoadConst(reciprocal);
  return true;
}

// Folds the function when its operands are known; may turn a power with a
// constant integral exponent into "@INTPOWER". True when folded.
bool TCompile::FoldConstants(std::string& Name) {
  if (!FEnabledOptimizeConst || !T_PTrueNow.IsConst) return false;
  const TApplyRule* found = FindApplyRule(Name);
  if (found == nullptr) return false;
  const TApplyRule& rule = *found;
  const LD r = T_PTrueNow.dValue;
  double result = 0.0;
  if (rule.Fold2 != nullptr) {
    if (T_PTrueOld.IsConst) {
      const LD l = T_PTrueOld.dValue;
      if (!GuardedFold([&] { return rule.Fold2(l, r); }, result)) throw std::domain_error("fold");
      ReplaceByConst(2, result);
      return true;
    }
    if (Name == "@POWER" || Name == "@INTPOWER") {
      double rounded = 0.0;
      if (!GuardedFold([&] { return Rounded(r); }, rounded)) throw std::domain_error("fold");
      if (rounded == static_cast<double>(r) && std::fabs(r) < 2147483647.0L) Name = "@INTPOWER";
    }
    return false;
  }
  if (rule.Fold1 != nullptr) {
    if (!GuardedFold([&] { return rule.Fold1(r); }, result)) throw std::domain_error("fold");
    ReplaceByConst(1, result);
    return true;
  }
  return false;
}

void TCompile::ApplyFunction(const std::string& Name) {
  try {
    std::string name = UpperFunctionName(Name);
    if (name == "@DIV" && RewriteDivision()) name = "@MUL";
    if (FoldConstants(name)) return;

    PushPTrue(T_PTrueOld);
    T_PTrueOld = T_PTrueNow;
    T_PTrueNow.IsConst = false;

    const TCodeTemplate emit = DispatchTemplate(name);
    if (emit.EmitAtLevel != nullptr) {
      const int level = quorvel::integral::Level(name);
      if (level < 0) throw std::invalid_argument("integral level");
      // A deeper block would lie outside the scratch area.
      if (level >= quorvel::integral::kLevels) {
        ErrorCode = kErrorIntegralFormat;
        return;
      }
      (this->*emit.EmitAtLevel)(level);
    } else if (emit.Emit != nullptr) {
      (this->*emit.Emit)();
    }
  } catch (...) {
    ErrorCode = kErrorFunctionDomain;
  }
}
