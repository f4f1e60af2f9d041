// The function table: every function and operator the compiler knows, its
// operand count and the template that emits its code. Lookups ignore case
// and accept names with or without the leading '@'.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "IntegralNames.h"
#include "TextRules.h"
#include "quorvel/TCompile.h"

using quorvel::text::Upper;

// The built-in entries in table order, upper-cased once per process; every
// object starts from a copy of it.
struct TCompile::TBuiltInFunctions {
  TFunctionList Entries[std::extent_v<decltype(FunctionList)>];
  int Count = 0;
  std::unordered_map<std::string_view, int> Index;  // entry by name
};

const TCompile::TBuiltInFunctions& TCompile::BuiltInFunctions() {
  struct TBuiltIn {
    const char* Name;
    TCodeTemplate Template;
    std::uint8_t Count;
  };
  // An alias is an entry of its own that shares its original's template.
  static const TBuiltIn kBuiltIns[] = {
      {"@Add", TCodeTemplate{&TCompile::Code_Add}, 2},
      {"@Sub", TCodeTemplate{&TCompile::Code_Sub}, 2},
      {"@Mul", TCodeTemplate{&TCompile::Code_Mul}, 2},
      {"@Div", TCodeTemplate{&TCompile::Code_Div}, 2},
      {"@DivE", TCodeTemplate{&TCompile::Code_DivE}, 2},
      {"@Mod", TCodeTemplate{&TCompile::Code_Mod}, 2},
      {"@Power", TCodeTemplate{&TCompile::Code_Power}, 2},
      {"@IntPower", TCodeTemplate{&TCompile::Code_IntPower}, 2},
      {"@Max", TCodeTemplate{&TCompile::Code_Max}, 2},
      {"@Min", TCodeTemplate{&TCompile::Code_Min}, 2},
      {"@Bracket", TCodeTemplate{&TCompile::Code_Bracket}, 1},
      {"@Sqr", TCodeTemplate{&TCompile::Code_Sqr}, 1},
      {"@Sqr3", TCodeTemplate{&TCompile::Code_Sqr3}, 1},
      {"@Sqr4", TCodeTemplate{&TCompile::Code_Sqr4}, 1},
      {"@Sqrt", TCodeTemplate{&TCompile::Code_Sqrt}, 1},
      {"@Rev", TCodeTemplate{&TCompile::Code_Rev}, 1},
      {"@Sin", TCodeTemplate{&TCompile::Code_Sin}, 1},
      {"@Cos", TCodeTemplate{&TCompile::Code_Cos}, 1},
      {"@Tan", TCodeTemplate{&TCompile::Code_Tan}, 1},
      {"@tg", TCodeTemplate{&TCompile::Code_Tan}, 1},
      {"@ArcSin", TCodeTemplate{&TCompile::Code_ArcSin}, 1},
      {"@ArcCos", TCodeTemplate{&TCompile::Code_ArcCos}, 1},
      {"@ArcTan", TCodeTemplate{&TCompile::Code_ArcTan}, 1},
      {"@Arctg", TCodeTemplate{&TCompile::Code_ArcTan}, 1},
      {"@ArcTan2", TCodeTemplate{&TCompile::Code_ArcTan2}, 2},
      {"@Arctg2", TCodeTemplate{&TCompile::Code_ArcTan2}, 2},
      {"@Ln", TCodeTemplate{&TCompile::Code_Ln}, 1},
      {"@Log", TCodeTemplate{&TCompile::Code_Log}, 1},
      {"@Log10", TCodeTemplate{&TCompile::Code_Log}, 1},
      {"@Log2", TCodeTemplate{&TCompile::Code_Log2}, 1},
      {"@TCmSYS_Fld_Value", TCodeTemplate{&TCompile::Code_TCmSYS_Fld_Value}, 1},
      {"@Abs", TCodeTemplate{&TCompile::Code_Abs}, 1},
      {"@Floor", TCodeTemplate{&TCompile::Code_Floor}, 1},
      {"@Int", TCodeTemplate{&TCompile::Code_Floor}, 1},
      {"@Trunc", TCodeTemplate{&TCompile::Code_Trunc}, 1},
      {"@Round", TCodeTemplate{&TCompile::Code_Round}, 1},
      {"@Ceil", TCodeTemplate{&TCompile::Code_Ceil}, 1},
      {"@Sgn", TCodeTemplate{&TCompile::Code_Sgn}, 1},
      {"@Exp", TCodeTemplate{&TCompile::Code_Exp}, 1},
      {"@Ctg", TCodeTemplate{&TCompile::Code_Ctg}, 1},
      {"@Cot", TCodeTemplate{&TCompile::Code_Ctg}, 1},
      {"@Sec", TCodeTemplate{&TCompile::Code_Sec}, 1},
      {"@Csc", TCodeTemplate{&TCompile::Code_Csc}, 1},
      {"@Hypot", TCodeTemplate{&TCompile::Code_Hypot}, 2},
      {"@TCmSYS_Fstp_Value", TCodeTemplate{&TCompile::Code_TCmSYS_Fstp_Value}, 2},
      {"@TCmSYS_IF_0", TCodeTemplate{&TCompile::Code_TCmSYS_IF_0}, 2},
      {"@TCmSYS_IF_1", TCodeTemplate{&TCompile::Code_TCmSYS_IF_1}, 2},
      {"@SqrAdd", TCodeTemplate{&TCompile::Code_SqrAdd}, 2},
      {"@SinH", TCodeTemplate{&TCompile::Code_SinH}, 1},
      {"@CosH", TCodeTemplate{&TCompile::Code_CosH}, 1},
      {"@TanH", TCodeTemplate{&TCompile::Code_TanH}, 1},
      {"@tgH", TCodeTemplate{&TCompile::Code_TanH}, 1},
      {"@ArcCosH", TCodeTemplate{&TCompile::Code_ArcCosH}, 1},
      {"@ArcSinH", TCodeTemplate{&TCompile::Code_ArcSinH}, 1},
      {"@ArcTanH", TCodeTemplate{&TCompile::Code_ArcTanH}, 1},
      {"@ArctgH", TCodeTemplate{&TCompile::Code_ArcTanH}, 1},
      {"@SecH", TCodeTemplate{&TCompile::Code_SecH}, 1},
      {"@CscH", TCodeTemplate{&TCompile::Code_CscH}, 1},
      {"@CtgH", TCodeTemplate{&TCompile::Code_CtgH}, 1},
      {"@CotH", TCodeTemplate{&TCompile::Code_CtgH}, 1},
      {"@ArcSec", TCodeTemplate{&TCompile::Code_ArcSec}, 1},
      {"@ArcCsc", TCodeTemplate{&TCompile::Code_ArcCsc}, 1},
      {"@ArcCtg", TCodeTemplate{&TCompile::Code_ArcCtg}, 1},
      {"@ArcCot", TCodeTemplate{&TCompile::Code_ArcCtg}, 1},
      {"@ArcSecH", TCodeTemplate{&TCompile::Code_ArcSecH}, 1},
      {"@ASecH", TCodeTemplate{&TCompile::Code_ArcSecH}, 1},
      {"@ArcCscH", TCodeTemplate{&TCompile::Code_ArcCscH}, 1},
      {"@ACscH", TCodeTemplate{&TCompile::Code_ArcCscH}, 1},
      {"@ArcCotH", TCodeTemplate{&TCompile::Code_ArcCotH}, 1},
      {"@ACotH", TCodeTemplate{&TCompile::Code_ArcCotH}, 1},
      {"@RND", TCodeTemplate{&TCompile::Code_RND}, 1},
      {"@Rand", TCodeTemplate{&TCompile::Code_RND}, 1},
      {"@Random", TCodeTemplate{&TCompile::Code_RND}, 1},
      {"@TCmSYS_FF_0", TCodeTemplate{nullptr, &TCompile::Code_TCmSYS_FF_0}, 2},
      {"@TCmSYS_FF_1", TCodeTemplate{nullptr, &TCompile::Code_TCmSYS_FF_1}, 2},
      {"@TCmSYS_FF_2", TCodeTemplate{nullptr, &TCompile::Code_TCmSYS_FF_2}, 2},
      {"@AND", TCodeTemplate{&TCompile::Code_AND}, 2},
      {"@OR", TCodeTemplate{&TCompile::Code_OR}, 2},
      {"@XOR", TCodeTemplate{&TCompile::Code_XOR}, 2},
      {"@NOT", TCodeTemplate{&TCompile::Code_NOT}, 1},
      {"@TCmSYS_BooleanEQ", TCodeTemplate{&TCompile::Code_TCmSYS_BooleanEQ}, 2},
      {"@TCmSYS_BooleanNE", TCodeTemplate{&TCompile::Code_TCmSYS_BooleanNE}, 2},
      {"@TCmSYS_BooleanLT", TCodeTemplate{&TCompile::Code_TCmSYS_BooleanLT}, 2},
      {"@TCmSYS_BooleanGT", TCodeTemplate{&TCompile::Code_TCmSYS_BooleanGT}, 2},
      {"@TCmSYS_BooleanLE", TCodeTemplate{&TCompile::Code_TCmSYS_BooleanLE}, 2},
      {"@TCmSYS_BooleanGE", TCodeTemplate{&TCompile::Code_TCmSYS_BooleanGE}, 2},
  };
  static const TBuiltInFunctions* const table = [] {
    auto* built = new TBuiltInFunctions;  // never destroyed: used until exit
    for (const TBuiltIn& f : kBuiltIns) {
      // The table has 128 places; an entry beyond them is dropped, not written.
      if (built->Count >= static_cast<int>(std::size(built->Entries))) break;
      built->Entries[built->Count++] = TFunctionList{Upper(f.Name), f.Template, f.Count};
    }
    for (int i = 0; i < built->Count; ++i) built->Index.emplace(built->Entries[i].FName, i);
    return built;
  }();
  return *table;
}

// Called by the constructor only: the places beyond the built-ins are empty
// already.
void TCompile::InitFunctionList() {
  const TBuiltInFunctions& builtIns = BuiltInFunctions();
  std::copy(builtIns.Entries, builtIns.Entries + builtIns.Count, FunctionList);
  PFunctionList = builtIns.Count;
}

int TCompile::FindFunction(const std::string& Name) const {
  std::string key = Upper(Name);
  if (key.empty()) return -1;
  if (key[0] != '@') key.insert(key.begin(), '@');
  if (IfSysFFName(key)) key = GetSysFFName(key);
  // FunctionList is a copy of the built-in table for the object's whole life
  // (InitFunctionList is its only writer), so the built-in table's index of
  // upper-case names serves every object.
  const auto& index = BuiltInFunctions().Index;
  const auto found = index.find(key);
  return found == index.end() || found->second >= PFunctionList ? -1 : found->second;
}

bool TCompile::IfHaveFunction(const std::string& Name) const { return FindFunction(Name) >= 0; }

bool TCompile::IfSysFFName(const std::string& Name) { return quorvel::integral::IsPartName(Name); }

std::string TCompile::GetSysFFName(const std::string& Name) { return quorvel::integral::TableName(Name); }
