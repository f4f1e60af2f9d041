/*
 * These tests check the parameter table of TCompile. They cover how SetText parses a parameter
 * list into upper-case names prefixed with '&', and lookups that ignore case and accept names with
 * or without the ampersand. They also cover the predefined names and the hidden literal constants
 * named TCMSYS_CONST_<index>. Further tests cover binding names to caller-owned storage from
 * AllocateBindable, and how the value storage grows while slot offsets stay at eight bytes per
 * entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "CaseNames.h"
#include "FrontendAccess.h"

using A = TCompileTestAccess;

namespace {

// list is the raw parameter list given to SetText, and names holds the entries it must declare,
// already upper-cased and prefixed with '&'.
struct ListCase {
  const char* list;
  bool accepted;
  std::vector<std::string> names;
};

class ParameterListTest : public ::testing::TestWithParam<ListCase> {};

}  // namespace

TEST_P(ParameterListTest, DeclaresNamesInOrderOrRejects) {
  const ListCase& tc = GetParam();
  TCompile c;
  // A rejected list makes SetText return false yet leaves the error code at kErrorNone, and it
  // declares no names at all.
  EXPECT_EQ(c.SetText("1", tc.list, false), tc.accepted);
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
  EXPECT_EQ(A::FunctionPListIsSet(c), tc.accepted);
  ASSERT_EQ(c.GetFunctionPlistCount(), static_cast<int>(tc.names.size()));
  ASSERT_EQ(c.GetParameterCount(), static_cast<int>(tc.names.size()));
  for (std::size_t i = 0; i < tc.names.size(); ++i)
    EXPECT_EQ(A::Parameter(c, static_cast<int>(i)).CName, tc.names[i]);
}

// A trailing comma and whitespace-only lists are accepted. A leading or doubled comma, digits
// first, separators other than commas, non-ASCII text and duplicates are rejected. Duplicates are
// compared ignoring case, as "x,X" shows.
INSTANTIATE_TEST_SUITE_P(Lists, ParameterListTest,
                         ::testing::Values(ListCase{"x, y ,z", true, {"&X", "&Y", "&Z"}},
                                           ListCase{"x,", true, {"&X"}}, ListCase{"", true, {}},
                                           ListCase{" \t\r\n", true, {}},
                                           ListCase{"_a1,\tb_2", true, {"&_A1", "&B_2"}},
                                           ListCase{",x", false, {}}, ListCase{"x,,y", false, {}},
                                           ListCase{"1x", false, {}}, ListCase{"x y", false, {}},
                                           ListCase{"x;y", false, {}}, ListCase{"x,X", false, {}},
                                           ListCase{"a,b,a", false, {}}, ListCase{"\xC3\xA9", false, {}}),
                         NamedBy<&ListCase::list>());

// Lookup ignores case and the '&' prefix. An unknown name makes SetParameter fail, reads back as
// 0.0 and has no address.
TEST(Parameters, NamesMatchIgnoringCaseWithOrWithoutAmpersand) {
  TCompile c;
  ASSERT_TRUE(c.SetText("x", "x", false));
  EXPECT_TRUE(c.SetParameter("x", 1.5));
  EXPECT_EQ(c.GetParameterValue("&X"), 1.5);
  EXPECT_TRUE(c.SetParameter("&X", 2.5));
  EXPECT_EQ(c.GetParameterValue("x"), 2.5);
  EXPECT_EQ(c.GetParameterAddress("x"), c.GetParameterAddress("&x"));
  EXPECT_TRUE(c.IfHaveParameter("&x"));
  EXPECT_FALSE(c.IfHaveParameter(""));
  EXPECT_FALSE(c.IfHaveParameter("y"));
  EXPECT_FALSE(c.SetParameter("y", 1));
  EXPECT_EQ(c.GetParameterValue("y"), 0.0);
  EXPECT_EQ(c.GetParameterAddress("y"), nullptr);
}

// PI, TRUE and FALSE are entered as constants with their values. E gets Euler's number but stays
// changeable. Q is not predefined and starts at 0. Only E and Q count as user parameters, giving
// 2. Adding an existing or empty name returns -1.
TEST(Parameters, PredefinedNamesStartWithTheirValues) {
  TCompile c;
  ASSERT_TRUE(c.SetText("1", "", false));
  for (const char* name : {"PI", "TRUE", "FALSE", "E", "Q"}) EXPECT_GE(A::AddParameter(c, name), 0) << name;
  EXPECT_EQ(c.GetParameterValue("pi"), std::numbers::pi);
  EXPECT_EQ(c.GetParameterValue("true"), 1.0);
  EXPECT_EQ(c.GetParameterValue("false"), 0.0);
  EXPECT_EQ(c.GetParameterValue("e"), std::numbers::e);
  EXPECT_EQ(c.GetParameterValue("q"), 0.0);
  EXPECT_TRUE(A::Parameter(c, 0).IsConst);
  EXPECT_TRUE(A::Parameter(c, 1).IsConst);
  EXPECT_TRUE(A::Parameter(c, 2).IsConst);
  EXPECT_FALSE(A::Parameter(c, 3).IsConst);  // E may be changed by the owner
  EXPECT_EQ(c.GetUserParameterCount(), 2);
  EXPECT_EQ(A::AddParameter(c, "pi"), -1);  // already there
  EXPECT_EQ(A::AddParameter(c, ""), -1);
}

// A constant's number is its table index: x holds index 0, so the first literal becomes
// TCMSYS_CONST_1. Equal values still get separate entries. The value search only looks at
// constants, so x at 0.0 is not found. Adding a name that is not in the declared list makes
// IfHaveUnDefineParameter true.
TEST(Parameters, ConstantsAreNamedByIndexAndNeverShared) {
  TCompile c;
  ASSERT_TRUE(c.SetText("1", "x", false));
  EXPECT_EQ(A::AddConstParameter(c, 1.0), "&TCMSYS_CONST_1");
  EXPECT_EQ(A::AddConstParameter(c, 1.0), "&TCMSYS_CONST_2");
  EXPECT_EQ(A::FindConstParameter(c, "tcmsys_const_2"), 2);
  EXPECT_EQ(A::FindConstParameter(c, "x"), -1);
  EXPECT_EQ(A::IndexOfParameter(c, "x"), 0);
  std::string name;
  EXPECT_TRUE(c.IfHaveParameter(1.0, name));
  EXPECT_EQ(name, "&TCMSYS_CONST_1");
  EXPECT_FALSE(c.IfHaveParameter(0.0, name));  // x is 0 but not a constant
  EXPECT_EQ(c.GetUserParameterCount(), 1);
  EXPECT_FALSE(c.IfHaveUnDefineParameter());
  A::AddParameter(c, "E");
  EXPECT_TRUE(c.IfHaveUnDefineParameter());
}

// After 300 entries the storage exceeds 1024 bytes. Every slot keeps its byte offset CIndex of 8
// times its index and its value across the growth. The exterior slot 0 keeps pointing at the
// caller's storage, and PExeParameter equals the next free offset, 8 times the count.
TEST(Parameters, StorageGrowsAndSlotsFollowExceptExteriorOnes) {
  TCompile c;
  ASSERT_TRUE(c.SetText("1", "", false));
  PTCmxFloat bindable = AllocateBindable(1);
  ASSERT_NE(bindable, nullptr);
  *bindable = 7.0;
  ASSERT_TRUE(c.SetExteriorParameter("v", bindable));
  for (int i = 1; i < 300; ++i) A::AddConstParameter(c, i);
  EXPECT_GT(A::ExeParameterLength(c), 1024u);
  for (int i = 1; i < 300; ++i) {
    const TParameterList& p = A::Parameter(c, i);
    ASSERT_EQ(p.CIndex, 8 * i);
    ASSERT_EQ(*p.CAddress, static_cast<double>(i)) << i;
  }
  EXPECT_EQ(A::Parameter(c, 0).CAddress, bindable);
  EXPECT_EQ(c.GetParameterValue("v"), 7.0);
  EXPECT_EQ(A::PExeParameter(c), 8 * c.GetParameterCount());
  FreeBindable(bindable);
}

TEST(Parameters, ExteriorBindingRefusesUnreachableAddresses) {
  TCompile c;
  ASSERT_TRUE(c.SetText("x", "x", false));
  double onTheStack = 1.0;  // the stack of a 64-bit process lies far above 2 GiB
  // Binding to an unreachable address, to a name that is not declared or to nullptr is refused,
  // and a refused name is not created.
  EXPECT_FALSE(c.SetExteriorParameter("x", &onTheStack));
  EXPECT_FALSE(c.SetExteriorParameter("y", &onTheStack));
  EXPECT_FALSE(c.SetExteriorParameter("y", nullptr));
  EXPECT_FALSE(c.IfHaveParameter("y"));
  EXPECT_FALSE(A::Parameter(c, 0).IsExterior);

  PTCmxFloat low = AllocateBindable(2);
  ASSERT_NE(low, nullptr);
  // The list form binds each name to the address at the same position. Binding "pi" clears its
  // constant flag.
  EXPECT_TRUE(c.SetExteriorParameter({"x", "pi"}, {low, low + 1}));
  EXPECT_TRUE(A::Parameter(c, 0).IsExterior);
  EXPECT_EQ(c.GetParameterAddress("pi"), low + 1);
  EXPECT_FALSE(A::Parameter(c, 1).IsConst);  // a bound name is never folded
  // The pairs are bound in order and the first refusal stops the rest. So "a" stays bound while
  // the whole call reports failure, and "b" is never created.
  EXPECT_FALSE(c.SetExteriorParameter({"a", "b"}, {low, &onTheStack}));
  EXPECT_TRUE(c.IfHaveParameter("a"));
  EXPECT_FALSE(c.IfHaveParameter("b"));
  // An empty list binds nothing and succeeds.
  EXPECT_TRUE(c.SetExteriorParameter(std::vector<std::string>{}, {}));
  FreeBindable(low);
}

// The full list keeps table order, so the literal at index 2 is named TCMSYS_CONST_2. The user
// list leaves out the constant and pairs each name with its storage address.
TEST(Parameters, ListsReportEntriesInOrder) {
  TCompile c;
  ASSERT_TRUE(c.SetText("1", "b,a", false));
  A::AddConstParameter(c, 3.0);
  A::AddParameter(c, "c");
  const auto all = c.GetParameterList();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2].CName, "&TCMSYS_CONST_2");
  EXPECT_TRUE(all[2].IsConst);
  const auto user = c.GetUserParameterList();
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user[0].first, "&B");
  EXPECT_EQ(user[1].first, "&A");
  EXPECT_EQ(user[2].first, "&C");
  EXPECT_EQ(user[2].second, c.GetParameterAddress("c"));
  c.SetParameter(c.GetParameterAddress("c"), 4.25);
  EXPECT_EQ(c.GetParameterValue("c"), 4.25);
}

TEST(Parameters, ALookupFindsTheFirstEntryOfAName) {
  // The text's own TCMSYS_CONST_1 is entered first, as a variable of value
  // 0; the literal's hidden constant of that name comes after it and is
  // never found, so both operands read the variable.
  TCompile c;
  ASSERT_TRUE(c.SetText("TCMSYS_CONST_1+1", "", true));
  EXPECT_EQ(c.GetFunctionValue(nullptr), 0.0L);
  EXPECT_EQ(A::IndexOfParameter(c, "TCMSYS_CONST_1"), 0);
}
