// The function table: one row per function and operator the compiler knows,
// in the order of the function list. Lookups ignore case and accept names
// with or without the leading '@'.
#include "FunctionTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "IntegralNames.h"
#include "TextRules.h"
#include "codegen/Folds.h"

namespace {

using quorvel::fold::IsTrue;
using quorvel::fold::LD;
using quorvel::fold::Truth;
using quorvel::text::Upper;
namespace fold = quorvel::fold;

// T fills the template's no-argument emit slot. AtLevel fills the slot that takes an int level,
// which only the three TCmSYS_FF rows use. F1 and F2 fill the one- or two-operand fold slot.
// kNoFold leaves both fold pointers null. Rows that omit kInternal get Internal false from the
// member's default.
constexpr TCodeTemplate T(void (TCompile::*Emit)()) { return {Emit, nullptr}; }
constexpr TCodeTemplate AtLevel(void (TCompile::*Emit)(int)) { return {nullptr, Emit}; }
constexpr TFoldRule F1(LD (*Fold)(LD)) { return {Fold, nullptr}; }
constexpr TFoldRule F2(LD (*Fold)(LD, LD)) { return {nullptr, Fold}; }
constexpr TFoldRule kNoFold{};
constexpr bool kInternal = true;

// A fold of one operand for a one-operand function, of two for the others.
template <class TRows>
constexpr bool FoldsFitTheirOperands(const TRows& Rows) {
  // Checked by the static_assert below. For example, a kOneOperand row given F2 fails the build. A
  // kNoFold row passes either way, since both of its pointers are null.
  for (const auto& row : Rows)
    if (row.OperandCount() == 1 ? row.Fold.Two != nullptr : row.Fold.One != nullptr) return false;
  return true;
}

// No two rows share a name, letter case ignored.
template <class TRows>
constexpr bool NamesAreUnique(const TRows& Rows) {
  // A pairwise comparison, run only at compile time. Because SameName ignores letter case, adding
  // "@SIN" next to "@Sin" breaks the build. Aliases such as "@tg" for "@Tan" share a template, not
  // a name, so they pass.
  for (std::size_t i = 0; i < std::size(Rows); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (quorvel::text::SameName(Rows[i].Name, Rows[j].Name)) return false;
  return true;
}

}  // namespace

// The row order is the function list order: a row's index in kRows is its place in every object's
// FunctionList and the number FindFunction returns.
const TCompile::TBuiltInTable& TCompile::BuiltIns() {
  using C = TCompile;
  // Each row: the name as the table adds it, the code template, the priority
  // class (which says the operand count), the fold from constant operands
  // (none: never folded) and whether the name is internal. An alias is a row
  // of its own that shares its original's template.
  static constexpr TBuiltIn kRows[] = {
      {"@Add", T(&C::Code_Add), kAdditive, F2([](LD l, LD r) { return l + r; }), kInternal},
      {"@Sub", T(&C::Code_Sub), kAdditive, F2([](LD l, LD r) { return l - r; }), kInternal},
      {"@Mul", T(&C::Code_Mul), kMultiplicative, F2([](LD l, LD r) { return l * r; }), kInternal},
      {"@Div", T(&C::Code_Div), kMultiplicative, F2(fold::Div), kInternal},
      {"@DivE", T(&C::Code_DivE), kMultiplicative, F2(fold::DivE), kInternal},
      {"@Mod", T(&C::Code_Mod), kMultiplicative, F2(fold::Mod), kInternal},
      {"@Power", T(&C::Code_Power), kLogicPower, F2(fold::Power), kInternal},
      {"@IntPower", T(&C::Code_IntPower), kLogicPower, F2(fold::IntPower)},
      {"@Max", T(&C::Code_Max), kMultiplicative, F2([](LD l, LD r) { return l > r ? l : r; })},
      {"@Min", T(&C::Code_Min), kMultiplicative, F2([](LD l, LD r) { return l < r ? l : r; })},
      {"@Bracket", T(&C::Code_Bracket), kOneOperand, F1([](LD r) { return r; }), kInternal},
      {"@Sqr", T(&C::Code_Sqr), kOneOperand, F1([](LD r) { return r * r; })},
      {"@Sqr3", T(&C::Code_Sqr3), kOneOperand, F1([](LD r) { return r * r * r; })},
      {"@Sqr4", T(&C::Code_Sqr4), kOneOperand, F1([](LD r) { return (r * r) * (r * r); })},
      {"@Sqrt", T(&C::Code_Sqrt), kOneOperand, F1([](LD r) { return fold::Sqrt(r); })},
      {"@Rev", T(&C::Code_Rev), kOneOperand, F1([](LD r) { return r == 0.0L ? fold::kInfinity : 1.0L / r; })},
      {"@Sin", T(&C::Code_Sin), kOneOperand, F1([](LD r) { return fold::Sin(r); })},
      {"@Cos", T(&C::Code_Cos), kOneOperand, F1([](LD r) { return fold::Cos(r); })},
      {"@Tan", T(&C::Code_Tan), kOneOperand, F1([](LD r) { return fold::Tan(r); })},
      {"@tg", T(&C::Code_Tan), kOneOperand, F1([](LD r) { return fold::Tan(r); })},
      {"@ArcSin", T(&C::Code_ArcSin), kOneOperand, F1([](LD r) { return fold::ArcSin(r); })},
      {"@ArcCos", T(&C::Code_ArcCos), kOneOperand, F1([](LD r) { return fold::ArcCos(r); })},
      {"@ArcTan", T(&C::Code_ArcTan), kOneOperand, F1([](LD r) { return fold::ArcTan(r); })},
      {"@Arctg", T(&C::Code_ArcTan), kOneOperand, F1([](LD r) { return fold::ArcTan(r); })},
      {"@ArcTan2", T(&C::Code_ArcTan2), kMultiplicative, F2([](LD l, LD r) { return fold::ArcTan2(l, r); })},
      {"@Arctg2", T(&C::Code_ArcTan2), kMultiplicative, F2([](LD l, LD r) { return fold::ArcTan2(l, r); })},
      {"@Ln", T(&C::Code_Ln), kOneOperand, F1([](LD r) { return fold::Ln(r); })},
      {"@Log", T(&C::Code_Log), kOneOperand, F1([](LD r) { return fold::Log10(r); })},
      {"@Log10", T(&C::Code_Log), kOneOperand, F1([](LD r) { return fold::Log10(r); })},
      {"@Log2", T(&C::Code_Log2), kOneOperand, F1([](LD r) { return fold::Log2(r); })},
      {"@TCmSYS_Fld_Value", T(&C::Code_TCmSYS_Fld_Value), kOneOperand, kNoFold, kInternal},
      {"@Abs", T(&C::Code_Abs), kOneOperand, F1([](LD r) { return fold::Fabs(r); })},
      {"@Floor", T(&C::Code_Floor), kOneOperand, F1(fold::Floor)},
      {"@Int", T(&C::Code_Floor), kOneOperand, F1(fold::Floor)},
      {"@Trunc", T(&C::Code_Trunc), kOneOperand, F1(fold::Truncated)},
      {"@Round", T(&C::Code_Round), kOneOperand, F1(fold::Rounded)},
      {"@Ceil", T(&C::Code_Ceil), kOneOperand, F1(fold::Ceil)},
      {"@Sgn", T(&C::Code_Sgn), kOneOperand,
       F1([](LD r) -> LD { return r > 0.0L ? 1.0L : (r < 0.0L ? -1.0L : 0.0L); })},
      {"@Exp", T(&C::Code_Exp), kOneOperand, F1([](LD r) { return fold::Exp(r); })},
      {"@Ctg", T(&C::Code_Ctg), kOneOperand, F1([](LD r) { return 1.0L / fold::Tan(r); })},
      {"@Cot", T(&C::Code_Ctg), kOneOperand, F1([](LD r) { return 1.0L / fold::Tan(r); })},
      {"@Sec", T(&C::Code_Sec), kOneOperand, F1([](LD r) { return 1.0L / fold::Cos(r); })},
      {"@Csc", T(&C::Code_Csc), kOneOperand, F1([](LD r) { return 1.0L / fold::Sin(r); })},
      {"@Hypot", T(&C::Code_Hypot), kMultiplicative,
       F2([](LD l, LD r) { return fold::Sqrt(l * l + r * r); })},
      {"@TCmSYS_Fstp_Value", T(&C::Code_TCmSYS_Fstp_Value), kMultiplicative, kNoFold, kInternal},
      {"@TCmSYS_IF_0", T(&C::Code_TCmSYS_IF_0), kMultiplicative, kNoFold, kInternal},
      {"@TCmSYS_IF_1", T(&C::Code_TCmSYS_IF_1), kMultiplicative, kNoFold, kInternal},
      {"@SqrAdd", T(&C::Code_SqrAdd), kMultiplicative, F2([](LD l, LD r) { return l * l + r * r; })},
      {"@SinH", T(&C::Code_SinH), kOneOperand, F1([](LD r) { return fold::SinH(r); })},
      {"@CosH", T(&C::Code_CosH), kOneOperand, F1([](LD r) { return fold::CosH(r); })},
      {"@TanH", T(&C::Code_TanH), kOneOperand, F1([](LD r) { return fold::TanH(r); })},
      {"@tgH", T(&C::Code_TanH), kOneOperand, F1([](LD r) { return fold::TanH(r); })},
      {"@ArcCosH", T(&C::Code_ArcCosH), kOneOperand, F1(fold::ArcCosH)},
      {"@ArcSinH", T(&C::Code_ArcSinH), kOneOperand, F1(fold::ArcSinH)},
      {"@ArcTanH", T(&C::Code_ArcTanH), kOneOperand, F1(fold::ArcTanH)},
      {"@ArctgH", T(&C::Code_ArcTanH), kOneOperand, F1(fold::ArcTanH)},
      {"@SecH", T(&C::Code_SecH), kOneOperand, F1([](LD r) { return 1.0L / fold::CosH(r); })},
      {"@CscH", T(&C::Code_CscH), kOneOperand, F1([](LD r) { return 1.0L / fold::SinH(r); })},
      {"@CtgH", T(&C::Code_CtgH), kOneOperand, F1([](LD r) { return 1.0L / fold::TanH(r); })},
      {"@CotH", T(&C::Code_CtgH), kOneOperand, F1([](LD r) { return 1.0L / fold::TanH(r); })},
      {"@ArcSec", T(&C::Code_ArcSec), kOneOperand, F1([](LD r) { return fold::ArcCos(1.0L / r); })},
      {"@ArcCsc", T(&C::Code_ArcCsc), kOneOperand, F1([](LD r) { return fold::ArcSin(1.0L / r); })},
      {"@ArcCtg", T(&C::Code_ArcCtg), kOneOperand, F1([](LD r) { return fold::ArcTan(1.0L / r); })},
      {"@ArcCot", T(&C::Code_ArcCtg), kOneOperand, F1([](LD r) { return fold::ArcTan(1.0L / r); })},
      {"@ArcSecH", T(&C::Code_ArcSecH), kOneOperand, F1([](LD r) { return fold::ArcCosH(1.0L / r); })},
      {"@ASecH", T(&C::Code_ArcSecH), kOneOperand, F1([](LD r) { return fold::ArcCosH(1.0L / r); })},
      {"@ArcCscH", T(&C::Code_ArcCscH), kOneOperand, F1([](LD r) { return fold::ArcSinH(1.0L / r); })},
      {"@ACscH", T(&C::Code_ArcCscH), kOneOperand, F1([](LD r) { return fold::ArcSinH(1.0L / r); })},
      {"@ArcCotH", T(&C::Code_ArcCotH), kOneOperand, F1([](LD r) { return fold::ArcTanH(1.0L / r); })},
      {"@ACotH", T(&C::Code_ArcCotH), kOneOperand, F1([](LD r) { return fold::ArcTanH(1.0L / r); })},
      {"@RND", T(&C::Code_RND), kOneOperand, kNoFold},
      {"@Rand", T(&C::Code_RND), kOneOperand, kNoFold},
      {"@Random", T(&C::Code_RND), kOneOperand, kNoFold},
      {"@TCmSYS_FF_0", AtLevel(&C::Code_TCmSYS_FF_0), kIntegral, kNoFold, kInternal},
      {"@TCmSYS_FF_1", AtLevel(&C::Code_TCmSYS_FF_1), kIntegral, kNoFold, kInternal},
      {"@TCmSYS_FF_2", AtLevel(&C::Code_TCmSYS_FF_2), kIntegral, kNoFold, kInternal},
      {"@AND", T(&C::Code_AND), kLogicPower, F2([](LD l, LD r) { return Truth(IsTrue(l) && IsTrue(r)); })},
      {"@OR", T(&C::Code_OR), kLogicPower, F2([](LD l, LD r) { return Truth(IsTrue(l) || IsTrue(r)); })},
      {"@XOR", T(&C::Code_XOR), kLogicPower, F2([](LD l, LD r) { return Truth(IsTrue(l) != IsTrue(r)); })},
      {"@NOT", T(&C::Code_NOT), kOneOperand, F1([](LD r) { return Truth(r == 0.0L); })},
      {"@TCmSYS_BooleanEQ", T(&C::Code_TCmSYS_BooleanEQ), kComparison,
       F2([](LD l, LD r) { return Truth(l == r); }), kInternal},
      {"@TCmSYS_BooleanNE", T(&C::Code_TCmSYS_BooleanNE), kComparison,
       F2([](LD l, LD r) { return Truth(l != r); }), kInternal},
      {"@TCmSYS_BooleanLT", T(&C::Code_TCmSYS_BooleanLT), kComparison,
       F2([](LD l, LD r) { return Truth(l < r); }), kInternal},
      {"@TCmSYS_BooleanGT", T(&C::Code_TCmSYS_BooleanGT), kComparison,
       F2([](LD l, LD r) { return Truth(l > r); }), kInternal},
      {"@TCmSYS_BooleanLE", T(&C::Code_TCmSYS_BooleanLE), kComparison,
       F2([](LD l, LD r) { return Truth(l <= r); }), kInternal},
      {"@TCmSYS_BooleanGE", T(&C::Code_TCmSYS_BooleanGE), kComparison,
       F2([](LD l, LD r) { return Truth(l >= r); }), kInternal},
      // The short-circuit conditional, after the classic rows: their indices stay.
      {"@TCmSYS_IF_THEN", T(&C::Code_TCmSYS_IF_THEN), kMultiplicative, kNoFold, kInternal},
      {"@TCmSYS_IF_ELSE", T(&C::Code_TCmSYS_IF_ELSE), kMultiplicative, kNoFold, kInternal},
  };
  // This guarantees that Entries, sized like FunctionList, has room for every row, so the copy in
  // the lambda below never writes past its end.
  static_assert(std::size(kRows) <= std::extent_v<decltype(FunctionList)>,
                "the function list has 128 places");
  static_assert(FoldsFitTheirOperands(kRows));
  static_assert(NamesAreUnique(kRows));

  // The lambda runs once, under the thread-safe initialisation of a function-local static, and the
  // pointer to its result is const from then on.
  static const TBuiltInTable* const table = [] {
    auto* built = new TBuiltInTable;  // never destroyed: used until exit
    // The span views kRows, which has static storage, so it stays valid for the whole program.
    built->Rows = kRows;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      const TBuiltIn& row = kRows[i];
      // FName is the name with its '@' in upper case; for example, "@ArcSin" becomes "@ARCSIN".
      // The operand count is 1 or 2, so narrowing it to uint8_t loses nothing.
      built->Entries[i] = TFunctionList{Upper(std::string(row.Name)), row.Template,
                                        static_cast<std::uint8_t>(row.OperandCount())};
      // substr(1) drops the leading '@' and keeps the table's letter case, so callers get
      // "ArcSin". The Internal flag goes with it so they can tell operator tokens from user
      // functions.
      built->Listed.push_back({row.Name.substr(1), row.OperandCount(), row.Internal});
    }
    // The keys are string_views into Entries[i].FName and are only as valid as the table, which is
    // never destroyed. The value is the row index. NamesAreUnique rules out the duplicate keys
    // that emplace would silently drop.
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      built->Index.emplace(built->Entries[i].FName, static_cast<int>(i));
    return built;
  }();
  return *table;
}

// UpperName must already be upper case with its '@', as the index keys are; "@sin" finds nothing.
// An integral part name that is not itself a key is retried under its table name. The result
// points into kRows, or is null.
const TCompile::TBuiltIn* TCompile::FindBuiltIn(std::string_view UpperName) {
  const TBuiltInTable& table = BuiltIns();
  auto found = table.Index.find(UpperName);
  if (found == table.Index.end() && quorvel::integral::IsPartName(UpperName))
    found = table.Index.find(quorvel::integral::TableName(UpperName));
  return found == table.Index.end() ? nullptr : &table.Rows[static_cast<std::size_t>(found->second)];
}

// The span views Listed in the never-destroyed table, so it stays valid until exit.
std::span<const TCompile::TBuiltInFunction> TCompile::GetBuiltInFunctions() { return BuiltIns().Listed; }

// Called by the constructor only: the places beyond the built-ins are empty
// already.
void TCompile::InitFunctionList() {
  const TBuiltInTable& table = BuiltIns();
  std::copy(table.Entries, table.Entries + table.Rows.size(), FunctionList);
  // PFunctionList is the first free place: everything below it is a built-in, and anything added
  // later goes from here.
  PFunctionList = static_cast<int>(table.Rows.size());
}

int TCompile::FindFunction(const std::string& Name) const {
  // Returning here keeps the Name[0] test below from reading an empty string.
  if (Name.empty()) return -1;
  // The key is "@" and the name in upper case.
  char buffer[64];
  // buffer and longKey are handed to UpperKey as storage for the upper-cased key, and they are
  // declared before key so they outlive the view it returns.
  std::string longKey;
  // The '@' is added only when it is missing, so "sin" and "@sin" both become "@SIN".
  std::string_view key = quorvel::text::UpperKey(Name[0] == '@' ? "" : "@", Name, buffer, longKey);
  std::string tableName;
  if (quorvel::integral::IsPartName(key)) {
    // tableName owns the mapped name, so key, which now views it, stays valid until the lookup
    // below.
    tableName = quorvel::integral::TableName(key);
    key = tableName;
  }
  // FunctionList is a copy of the built-in table for the object's whole life
  // (InitFunctionList is its only writer), so the table's index of upper-case
  // names serves every object.
  const auto& index = BuiltIns().Index;
  const auto found = index.find(key);
  // For example, "sin" becomes "@SIN", which is row 16 of kRows, and 16 is returned because
  // InitFunctionList copied the rows in order. A row at or beyond PFunctionList is treated as not
  // listed and gives -1.
  return found == index.end() || found->second >= PFunctionList ? -1 : found->second;
}

// Same test FindBuiltIn and FindFunction use to decide whether a name needs mapping before lookup.
bool TCompile::IfSysFFName(const std::string& Name) { return quorvel::integral::IsPartName(Name); }

// Gives the name an integral part is looked up under in the table; FindFunction applies this after
// upper-casing.
std::string TCompile::GetSysFFName(const std::string& Name) { return quorvel::integral::TableName(Name); }
