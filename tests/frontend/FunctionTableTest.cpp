/*
 * Checks TCompile's built-in function table: 88 filled entries, then blank slots up to 128, with
 * names pinned at fixed indices. Lookup folds case and ignores a leading '@', and aliases reuse
 * their original's code template. GetBuiltInFunctions must list the same entries in table order,
 * with display spellings and an Internal flag. Each user-visible function is also compiled as a
 * call, so the listing and the compiler cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "FrontendAccess.h"

using A = TCompileTestAccess;

TEST(FunctionTable, HoldsTheBuiltInSetAndEmptyRest) {
  TCompile c;
  // Slots 88 to 127 must be blank: empty name, empty template and no operands.
  ASSERT_EQ(A::PFunctionList(c), 88);
  for (int i = 88; i < 128; ++i) {
    const TFunctionList& f = A::FunctionEntry(c, i);
    EXPECT_TRUE(f.FName.empty() && f.FAddress.IsEmpty() && f.FCCount == 0) << i;
  }
  for (int i = 0; i < 88; ++i) {
    const TFunctionList& f = A::FunctionEntry(c, i);
    EXPECT_EQ(f.FName[0], '@') << i;
    EXPECT_FALSE(f.FAddress.IsEmpty()) << i;
    EXPECT_TRUE(f.FCCount == 1 || f.FCCount == 2) << i;
    // Stored names are upper case after '@', which is what lets lookup fold case. The inner loop
    // compares each name with all earlier ones, so a duplicate fails at its second index.
    for (char ch : f.FName) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << f.FName;
    for (int j = 0; j < i; ++j) EXPECT_NE(A::FunctionEntry(c, j).FName, f.FName);
  }
}

TEST(FunctionTable, EntriesAtKnownIndices) {
  TCompile c;
  struct Row {
    int index;
    const char* name;
    int count;
  };
  // Pins the position and operand count of sample rows, so inserting or moving an entry shows up
  // here.
  const Row rows[] = {{0, "@ADD", 2},
                      {6, "@POWER", 2},
                      {10, "@BRACKET", 1},
                      {16, "@SIN", 1},
                      {19, "@TG", 1},
                      {30, "@TCMSYS_FLD_VALUE", 1},
                      {44, "@TCMSYS_FSTP_VALUE", 2},
                      {45, "@TCMSYS_IF_0", 2},
                      {70, "@RND", 1},
                      {73, "@TCMSYS_FF_0", 2},
                      {75, "@TCMSYS_FF_2", 2},
                      {79, "@NOT", 1},
                      {85, "@TCMSYS_BOOLEANGE", 2},
                      {86, "@TCMSYS_IF_THEN", 2},
                      {87, "@TCMSYS_IF_ELSE", 2}};
  for (const Row& r : rows) {
    EXPECT_EQ(A::FunctionEntry(c, r.index).FName, r.name);
    EXPECT_EQ(A::FunctionEntry(c, r.index).FCCount, r.count) << r.name;
  }
  // The integral entries take their nesting level.
  EXPECT_NE(A::FunctionEntry(c, 74).FAddress.EmitAtLevel, nullptr);
  EXPECT_EQ(A::FunctionEntry(c, 74).FAddress.Emit, nullptr);
}

TEST(FunctionTable, LookupIgnoresCaseAndLeadingAt) {
  TCompile c;
  struct Row {
    const char* name;
    int index;
  };
  // Empty text, a bare '@' and SINE find nothing, so matching is on the whole name, and tg and Tan
  // are separate rows. A TCMSYS_FF name with a four-digit level suffix resolves to its base entry,
  // but level 9 or a bare prefix does not.
  const Row rows[] = {{"sin", 16},
                      {"@SIN", 16},
                      {"Sin", 16},
                      {"", -1},
                      {"SINE", -1},
                      {"@", -1},
                      {"tg", 19},
                      {"Tan", 18},
                      {"mod", 5},
                      {"@)", -1},
                      {"TCmSYS_FF_1_0003", 74},
                      {"@TCMSYS_FF_2_0000", 75},
                      {"TCMSYS_FF_9_0000", -1},
                      {"TCMSYS_FF_", -1},
                      {"@TCMSYS_FF_", -1},
                      {"ArcCtgH", -1}};
  for (const Row& r : rows) EXPECT_EQ(A::FindFunction(c, r.name), r.index) << r.name;
}

TEST(FunctionTable, AliasesShareTheirOriginalsTemplate) {
  TCompile c;
  const std::pair<const char*, const char*> aliases[] = {
      {"tg", "Tan"},        {"Arctg", "ArcTan"},  {"Arctg2", "ArcTan2"}, {"Log10", "Log"},
      {"Int", "Floor"},     {"Cot", "Ctg"},       {"tgH", "TanH"},       {"ArctgH", "ArcTanH"},
      {"CotH", "CtgH"},     {"ArcCot", "ArcCtg"}, {"ASecH", "ArcSecH"},  {"ACscH", "ArcCscH"},
      {"ACotH", "ArcCotH"}, {"Rand", "RND"},      {"Random", "RND"}};
  // An alias has its own row and index but a template equal to its original's; the Sin and Cos
  // check shows the comparison does tell templates apart.
  for (const auto& [alias, original] : aliases) {
    const int a = A::FindFunction(c, alias);
    const int o = A::FindFunction(c, original);
    ASSERT_GE(a, 0) << alias;
    ASSERT_GE(o, 0) << original;
    EXPECT_NE(a, o);
    EXPECT_EQ(A::FunctionEntry(c, a).FAddress, A::FunctionEntry(c, o).FAddress) << alias;
  }
  EXPECT_NE(A::FunctionEntry(c, A::FindFunction(c, "Sin")).FAddress,
            A::FunctionEntry(c, A::FindFunction(c, "Cos")).FAddress);
}

TEST(FunctionTable, IntegralNamesAndTheirShortForms) {
  // The bare prefix without '@' is refused, while a suffixed name is accepted in lower case;
  // another letter, or a leading character other than '@', fails.
  EXPECT_FALSE(A::IfSysFFName("TCMSYS_FF_"));
  EXPECT_TRUE(A::IfSysFFName("@TCMSYS_FF_"));
  EXPECT_TRUE(A::IfSysFFName("tcmsys_ff_1_0000"));
  EXPECT_FALSE(A::IfSysFFName("@TCMSYS_FX_1_0000"));
  EXPECT_FALSE(A::IfSysFFName("XTCMSYS_FF_1"));
  EXPECT_EQ(A::GetSysFFName("@TCMSYS_FF_1_0003"), "@TCMSYS_FF_1");
  EXPECT_EQ(A::GetSysFFName("TCMSYS_FF_2_0000"), "@TCMSYS_FF_2");
}

TEST(BuiltInFunctions, ListTheFunctionTableInItsOrder) {
  TCompile c;
  const auto listed = TCompile::GetBuiltInFunctions();
  ASSERT_EQ(static_cast<int>(listed.size()), A::PFunctionList(c));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const TFunctionList& entry = A::FunctionEntry(c, static_cast<int>(i));
    // Listed names keep display spellings such as Sin and tg; upper-casing them and prefixing '@'
    // must give FName at the same index.
    std::string name = "@";
    for (const char ch : listed[i].Name)
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(name, entry.FName) << i;
    EXPECT_EQ(listed[i].OperandCount, entry.FCCount) << entry.FName;
  }
  EXPECT_EQ(listed[16].Name, "Sin");
  EXPECT_EQ(listed[19].Name, "tg");
}

TEST(BuiltInFunctions, InternalOnesAreOperatorTokensAndTheCompilersOwnNames) {
  // The tokens of + - * / \ % ^ and ( and of the six comparisons, and the
  // functions of exterior arrays, IF and FF.
  // clang-format off
  const std::set<std::string> expected = {
      "Add", "Sub", "Mul", "Div", "DivE", "Mod", "Power", "Bracket",
      "TCmSYS_BooleanEQ", "TCmSYS_BooleanNE", "TCmSYS_BooleanLT",
      "TCmSYS_BooleanGT", "TCmSYS_BooleanLE", "TCmSYS_BooleanGE",
      "TCmSYS_Fld_Value", "TCmSYS_Fstp_Value", "TCmSYS_IF_0", "TCmSYS_IF_1",
      "TCmSYS_IF_THEN", "TCmSYS_IF_ELSE", "TCmSYS_FF_0", "TCmSYS_FF_1", "TCmSYS_FF_2"};
  // clang-format on
  std::set<std::string> internal;
  // Compared as sets, so order does not matter, but an extra Internal entry or a missing one
  // fails.
  for (const auto& f : TCompile::GetBuiltInFunctions())
    if (f.Internal) internal.emplace(f.Name);
  EXPECT_EQ(internal, expected);
}

// What the help page lists as a function is one: written as a call, it
// compiles, with one argument or two as listed.
TEST(BuiltInFunctions, EveryFunctionUsersWriteCompilesAsACall) {
  // Internal entries are skipped. For the rest, one operand gets (x) and two get (x,y), and the
  // swapped count must be refused; the same object is reused for the second SetText.
  for (const auto& f : TCompile::GetBuiltInFunctions()) {
    if (f.Internal) continue;
    const std::string call = std::string(f.Name) + (f.OperandCount == 1 ? "(x)" : "(x,y)");
    TCompile c;
    EXPECT_TRUE(c.SetText(call, "x,y", true)) << call << ": error " << c.GetErrorCode();
    const std::string wrongCount = std::string(f.Name) + (f.OperandCount == 1 ? "(x,y)" : "(x)");
    EXPECT_FALSE(c.SetText(wrongCount, "x,y", true)) << wrongCount;
  }
}
