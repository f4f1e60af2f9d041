#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "FrontendAccess.h"
#include "GuardedRun.h"

using A = TCompileTestAccess;

namespace {

// An object holding Text, not compiled.
struct Stored {
  TCompile c;
  explicit Stored(const std::string& text) { EXPECT_TRUE(c.SetText(text, "", false)); }
};

// Compiles the object's current text and runs it; NaN when either fails.
long double Evaluate(TCompile& c) {
  if (!c.Compile()) return std::nanl("");
  const quorvel::TGuardedResult run = quorvel::GuardedRun(c.GetValue);
  return run.Ok() ? run.Value : std::nanl("");
}

}  // namespace

TEST(Define, NameDefinitionsReplaceWholeWords) {
  Stored s("K*K");
  ASSERT_TRUE(s.c.Define("K", "2+3"));
  EXPECT_EQ(s.c.GetText(), "(2+3)*(2+3)");

  Stored t("kk+k");
  ASSERT_TRUE(t.c.Define(" K ", "1"));
  EXPECT_EQ(t.c.GetText(), "KK+(1)");

  Stored u("a+b");
  ASSERT_TRUE(u.c.Define("x", "1"));
  EXPECT_EQ(u.c.GetText(), "A+B");  // upper case even without a replacement
}

TEST(Define, RefusedKeysLeaveTheTextAlone) {
  for (const char* key : {"", "F(", "F()", "F(X,X)", "F(F)", "K 2", "2K", "F(X)Y", "F(X,)", "(X)", "F(1)"}) {
    Stored s("f(1)+k");
    EXPECT_FALSE(s.c.Define(key, "1")) << '"' << key << '"';
    EXPECT_EQ(s.c.GetText(), "f(1)+k") << key;
  }
}

TEST(Define, FunctionDefinitions) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* result;
  };
  const Case cases[] = {
      {"f(2,3)+f(1,1)", "f(x,y)", "x*y+1", "((2)*(3)+1)+((1)*(1)+1)"},
      {"F(F(1))", "F(X)", "X*2", "((((1)*2))*2)"},
      {"F(1,2)+F", "F(X)", "X", "F(1,2)+F"},
      {"F (1)", "F(X)", "X", "((1))"},
      {"F\t\r\n(1)", " F ( X ) ", "X", "((1))"},
      {"F(3)", "F(X)", "X*F(X-1)", "((3)*F((3)-1))"},
      {"F(G(1,2),3)+FF(1)", "F(A,B)", "A-B", "((G(1,2))-(3))+FF(1)"},
      {"F(1", "F(X)", "X", "F(1"},
      {"TCmSYS_DefineFPName_TempFName(2)", "tcmsys_definefpname_tempfname(x)",
       "x+tcmsys_definefpname_tempfname(x)", "((2)+TCMSYS_DEFINEFPNAME_TEMPFNAME((2)))"},
      {"AXA(1)+A(1)", "A(X)", "X*X", "AXA(1)+((1)*(1))"},
  };
  for (const Case& tc : cases) {
    Stored s(tc.text);
    ASSERT_TRUE(s.c.Define(tc.key, tc.value)) << tc.key;
    EXPECT_EQ(s.c.GetText(), tc.result) << tc.text;
  }
}

TEST(Define, WordSearchHelpers) {
  EXPECT_EQ(TCompileTestAccess::FindText("abcABC", "BC", 0), 1u);
  EXPECT_EQ(TCompileTestAccess::FindText("abcABC", "bc", 2), 4u);
  EXPECT_EQ(TCompileTestAccess::FindText("abc", "", 0), std::string::npos);
  EXPECT_EQ(TCompileTestAccess::FindWord("kk+k", "K", 0), 3u);
  EXPECT_EQ(TCompileTestAccess::FindWord("k_1+k", "k", 0), 4u);
  EXPECT_EQ(TCompileTestAccess::FindWord("k", "k", 1), std::string::npos);
  std::string text = "k*(k)";
  EXPECT_TRUE(TCompileTestAccess::ReplaceWord(text, "k", "kk"));
  EXPECT_EQ(text, "KK*(KK)");
}

TEST(DefineConst, WritesTheComputedValue) {
  Stored s("k*r");
  ASSERT_TRUE(s.c.DefineConst("k", "2*pi"));
  EXPECT_EQ(s.c.GetText(), "(6.28318530717959)*R");

  Stored t("K");
  ASSERT_TRUE(t.c.DefineConst("K", "1/3"));
  EXPECT_EQ(t.c.GetText(), "(0.333333333333333)");
}

TEST(DefineConst, RefusesVariablesFailuresAndFaults) {
  for (const char* value : {"E", "x+1", "1+", "1/0", "0-1/0", "sqrt(0-1)", "2,3", "1E308*10"}) {
    Stored s("k+1");
    EXPECT_FALSE(s.c.DefineConst("k", value)) << value;
    EXPECT_EQ(s.c.GetText(), "k+1") << value;
    EXPECT_EQ(s.c.GetErrorCode(), 0) << value;
  }
  Stored s("k+1");
  EXPECT_FALSE(s.c.DefineConst("k 2", "1"));
}

TEST(DefineConst, ChainedDefinitionsSeeEachOthersText) {
  Stored s("area(r)+half");
  ASSERT_TRUE(s.c.DefineConst("tau", "2*pi"));  // no tau in the text yet: nothing replaced
  ASSERT_TRUE(s.c.Define("area(x)", "pi*sq(x)"));
  ASSERT_TRUE(s.c.Define("sq(x)", "x*x"));
  ASSERT_TRUE(s.c.DefineConst("half", "1/2"));
  EXPECT_EQ(s.c.GetText(), "(PI*(((R))*((R))))+(0.5)");
}

TEST(DefineConst, ChainedDefinitionsRunWithTheirParameter) {
  TCompile c;
  ASSERT_TRUE(c.SetText("area(r)+half", "r", false));
  ASSERT_TRUE(c.Define("area(x)", "pi*sq(x)"));
  ASSERT_TRUE(c.Define("sq(x)", "x*x"));
  ASSERT_TRUE(c.DefineConst("half", "1/2"));
  ASSERT_TRUE(c.Compile()) << c.GetErrorCode();
  const double r = 3.0;
  c.SetFunctionParameter(&r);
  const quorvel::TGuardedResult run = quorvel::GuardedRun(c.GetValue);
  ASSERT_TRUE(run.Ok());
  EXPECT_NEAR(static_cast<double>(run.Value), std::numbers::pi * 9.0 + 0.5, 1e-12);
}

TEST(ExteriorArray, ReadsElementsByRoundedIndex) {
  PTCmxFloat arr = AllocateBindable(3);
  ASSERT_NE(arr, nullptr);
  arr[0] = 10;
  arr[1] = 20;
  arr[2] = 30;
  const std::pair<const char*, double> cases[] = {
      {"Arr(1)", 20}, {"Arr(1.4)", 20}, {"Arr(0)", 10}, {"arr(2)+ARR(0)", 40}, {"Arr(Arr(0)/10)", 20}};
  for (const auto& [text, value] : cases) {
    TCompile c;
    ASSERT_TRUE(c.SetText(text, "", false));
    ASSERT_TRUE(c.SetExteriorArrayParameter("Arr", arr)) << text;
    EXPECT_EQ(Evaluate(c), value) << text << " -> " << c.GetText();
  }
  FreeBindable(arr);
}

TEST(ExteriorArray, UnreachableArraysAreRefused) {
  double onTheStack[3] = {1, 2, 3};
  TCompile c;
  ASSERT_TRUE(c.SetText("Arr(1)", "", false));
  EXPECT_FALSE(c.SetExteriorArrayParameter("Arr", onTheStack));
  EXPECT_FALSE(c.SetExteriorArrayParameter("Arr", nullptr));
  EXPECT_EQ(c.GetText(), "Arr(1)");
}
