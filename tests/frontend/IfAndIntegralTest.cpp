#include <gtest/gtest.h>

#include <string>

#include "FrontendAccess.h"

using A = TCompileTestAccess;

namespace {

enum class Stage { Integral, If };

// Normalises a text and runs one rewriting stage on it; the part before the
// first '#', or "error <code>".
std::string Rewrite(const std::string& raw, Stage stage) {
  TCompile c;
  std::string text = raw;
  if (!A::NormaliseText(c, text)) return "normalise error " + std::to_string(c.GetErrorCode());
  text += "########";
  std::string out;
  if (stage == Stage::Integral)
    A::TranslateIntegral(c, out, text);
  else
    A::TranslateIf(c, out, text);
  if (c.GetErrorCode() != 0) return "error " + std::to_string(c.GetErrorCode());
  EXPECT_EQ(A::IntegralDepth(c), 0) << raw;
  EXPECT_EQ(out.substr(out.find('#')), "########") << raw;
  return out.substr(0, out.find('#'));
}

std::string Tokens(const std::string& raw, int* code = nullptr) {
  TCompile c;
  std::string text = raw;
  const bool ok = A::PrepareExeText(c, text);
  if (code != nullptr) *code = c.GetErrorCode();
  return ok ? text : "error " + std::to_string(c.GetErrorCode());
}

}  // namespace

TEST(IfRewriting, WorkedExamples) {
  EXPECT_EQ(Rewrite("If(x>0, x, -x)", Stage::If), "TCmSYS_IF_1(TCmSYS_IF_0(X,0-X),X>0)");
  EXPECT_EQ(Rewrite("IF(A,IF(B,1,2),3)", Stage::If),
            "TCmSYS_IF_1(TCmSYS_IF_0(TCmSYS_IF_1(TCmSYS_IF_0(1,2),B),3),A)");
  EXPECT_EQ(Rewrite("IF(1,2,3,4)", Stage::If), "TCmSYS_IF_1(TCmSYS_IF_0(2,3,4),1)");
  EXPECT_EQ(Rewrite("1+IF(IF(A,B,C),D,E)", Stage::If),
            "1+TCmSYS_IF_1(TCmSYS_IF_0(D,E),TCmSYS_IF_1(TCmSYS_IF_0(B,C),A))");
  EXPECT_EQ(Rewrite("IF (1,2,3)", Stage::If), "TCmSYS_IF_1(TCmSYS_IF_0(2,3),1)");
}

TEST(IfRewriting, WhatIsNotAnIfForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"DIFF(1,2)", "DIFF(1,2)"},       {"IFX+1", "IFX+1"},           {"IF+1", "IF+1"},
      {"XIFIF(1,2,3)", "XIFIF(1,2,3)"}, {"DIF(1,2,3)", "DIF(1,2,3)"}, {"X+IF", "X+IF"}};
  for (const auto& [text, unchanged] : cases) EXPECT_EQ(Rewrite(text, Stage::If), unchanged) << text;
  // An ordinary name that happens to be IF.
  EXPECT_EQ(Tokens("IF+1"), "&IF@ADD&TCMSYS_CONST_1#######");
}

TEST(IfRewriting, MalformedIfIsError18) {
  EXPECT_EQ(Rewrite("IF(1,2)", Stage::If), "error 18");
  EXPECT_EQ(Rewrite("IF X", Stage::If), "error 18");
  EXPECT_EQ(Rewrite("IF (1)", Stage::If), "error 18");
  EXPECT_EQ(Rewrite("2*IF((1,2),3)", Stage::If), "error 18");
}

TEST(IfRewriting, TokenStreamOfTheWorkedExample) {
  EXPECT_EQ(Tokens("If(x>0, x, -x)"),
            "@BRACKET@BRACKET@BRACKET@BRACKET&X@)@TCMSYS_IF_0@BRACKET&TCMSYS_CONST_1@SUB&X@)@)@)"
            "@TCMSYS_IF_1@BRACKET&X@TCMSYS_BOOLEANGT&TCMSYS_CONST_2@)@)#######");
}

TEST(IntegralRewriting, WorkedExamples) {
  EXPECT_EQ(Rewrite("ff(0, 1, x, x*x)", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000((TCMSYS_CONST_FF_X_0*TCMSYS_CONST_"
            "FF_X_0)))");
  EXPECT_EQ(Rewrite("FF(0,PI,T,100,SIN(T))", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(PI)TCmSYS_FF_1_0000(100)TCmSYS_FF_2_0000((SIN(TCMSYS_CONST_FF_X_0))))");
  EXPECT_EQ(Rewrite("FF(0,1,X,FF(0,X,Y,X*Y))", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000(("
            "((0)TCmSYS_FF_0_0001(TCMSYS_CONST_FF_X_0)TCmSYS_FF_1_0001(1000)TCmSYS_FF_2_0001("
            "(TCMSYS_CONST_FF_X_0*TCMSYS_CONST_FF_X_1))))))");
}

TEST(IntegralRewriting, SideBySideIntegralsShareDepthZero) {
  EXPECT_EQ(Rewrite("FF(0,1,X,X)+FF(1,2,Y,Y)", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000((TCMSYS_CONST_FF_X_0)))+"
            "((1)TCmSYS_FF_0_0000(2)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000((TCMSYS_CONST_FF_X_0)))");
}

TEST(IntegralRewriting, OnlyWholeNamesOfTheVariableAreRenamed) {
  EXPECT_EQ(Rewrite("FF(0,1,X,MAX(X,0)+XX+X1)", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000("
            "(MAX(TCMSYS_CONST_FF_X_0,0)+XX+X1)))");
  // The integrand's commas inside parentheses do not count.
  EXPECT_EQ(Rewrite("FF(0,1,X,IF(X>0.5,1,0))", Stage::Integral),
            "((0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0000(1000)TCmSYS_FF_2_0000("
            "(IF(TCMSYS_CONST_FF_X_0>0.5,1,0))))");
}

TEST(IntegralRewriting, MalformedIntegralIsError12) {
  for (const char* text : {"FF(0,1,X)", "FF(0,1,X+1,X)", "FF(0,1,2,X)", "FF(0,1,,X)", "FF(0,1,X,FF(0,1,Y))"})
    EXPECT_EQ(Rewrite(text, Stage::Integral), "error 12") << text;
  int code = 0;
  EXPECT_EQ(Tokens("1+FF(0,1,X,FF(1,2))", &code), "error 12");
  EXPECT_EQ(code, 12);
}

TEST(IntegralRewriting, WhatIsNotAnIntegral) {
  EXPECT_EQ(Rewrite("DIFF(1,2)", Stage::Integral), "DIFF(1,2)");
  EXPECT_EQ(Rewrite("FF+1", Stage::Integral), "FF+1");
  EXPECT_EQ(Rewrite("FFX(0,1,X,X)", Stage::Integral), "FFX(0,1,X,X)");
  EXPECT_EQ(Rewrite("XFF(0,1,X,X)", Stage::Integral), "XFF(0,1,X,X)");
  EXPECT_EQ(Rewrite("ff (1)", Stage::Integral), "error 12");  // the space goes before the bracket
}

TEST(IntegralRewriting, TokenStreamUsesSuffixedNames) {
  EXPECT_EQ(Tokens("FF(0,1,T,T)"),
            "@BRACKET@BRACKET&TCMSYS_CONST_0@)@TCMSYS_FF_0_0000@BRACKET&TCMSYS_CONST_1@)@TCMSYS_FF_1_0000"
            "@BRACKET&TCMSYS_CONST_2@)@TCMSYS_FF_2_0000@BRACKET@BRACKET&TCMSYS_CONST_FF_X_0@)@)@)#######");
}
