// The forgiving reading of a typed line, its map back to what was typed, and
// what the reading says about the names in the line.
#include <gtest/gtest.h>

#include <string>

#include "LineEvaluation.h"
#include "LineText.h"

namespace {

using quorvel::ReadForgivingly;

TEST(ForgivingReading, WhatTheCompilerIsGiven) {
  const struct {
    const char* Typed;
    const char* Read;
  } cases[] = {
      {"1+2", "1+2"},
      {"（1+2）×3", "(1+2)*3"},
      {"１２．５÷５", "12.5/5"},
      {"ｍａｘ（２，３）＾２－１＊４／２", "max(2,3)^2-1*4/2"},
      {"ＳＩＮ(0)+ｓｉｎ(0)", "SIN(0)+sin(0)"},
      {"sign(-2)+Sign (3)", "SGN(-2)+SGN (3)"},
      {"sh(1)+CH(1)+th(1)+cTh(1)", "SINH(1)+COSH(1)+TANH(1)+COTH(1)"},
      {"heaviside(x)", "((SGN(x)+1)/2)"},
      {"heaviside(heaviside(x)-(1))*2", "((SGN(((SGN(x)+1)/2)-(1))+1)/2)*2"},
      {"ｓｈ（１）", "SINH(1)"},
      // Whole names called with "(" only.
      {"SHX+CHI+sh+th*2+signs(1)+x.sh", "SHX+CHI+sh+th*2+signs(1)+x.sh"},
      {"1e5+2sh(0)", "1e5+2SINH(0)"},
      // Other characters stay as typed.
      {"1　+2。", "1　+2。"},
      {"heaviside(1", "((SGN(1"},
  };
  for (const auto& row : cases) EXPECT_EQ(ReadForgivingly(row.Typed).Text(), row.Read) << row.Typed;
}

TEST(ForgivingReading, EachByteLeadsBackToTheCharacterTyped) {
  // "（", "１" and "）" are three bytes each, "×" two.
  const std::string typed = "（１+x）×sign(2)";
  const quorvel::TForgivingReading reading = ReadForgivingly(typed);
  ASSERT_EQ(reading.Text(), "(1+x)*SGN(2)");
  const std::size_t expected[] = {0, 3, 6, 7, 8, 11, 13, 13, 13, 17, 18, 19};
  for (std::size_t i = 0; i < reading.Text().size(); ++i)
    EXPECT_EQ(reading.TypedOffset(i), expected[i]) << "byte " << i << " of " << reading.Text();
  EXPECT_EQ(reading.TypedOffset(reading.Text().size()), typed.size());

  // The brackets heaviside adds lead to its name and to its own ")".
  const quorvel::TForgivingReading step = ReadForgivingly("2*heaviside(x)");
  ASSERT_EQ(step.Text(), "2*((SGN(x)+1)/2)");
  EXPECT_EQ(step.TypedOffset(2), 2u);
  EXPECT_EQ(step.TypedOffset(8), 12u);   // x
  EXPECT_EQ(step.TypedOffset(13), 13u);  // in ")+1)/2)"

  const quorvel::TForgivingReading plain = ReadForgivingly("1+(2");
  EXPECT_EQ(plain.TypedOffset(3), 3u);
  EXPECT_EQ(plain.TypedOffset(99), 4u);
}

TEST(ForgivingReading, HeavisideIsAStepWithAHalfAtZero) {
  const quorvel::TLineSettings settings;
  for (const auto& [line, value] : {std::pair{"heaviside(-3)", "0"}, std::pair{"heaviside(0)", "0.5"},
                                    std::pair{"heaviside(1E-300)", "1"}, std::pair{"HEAVISIDE(2)*4", "4"}})
    EXPECT_EQ(quorvel::EvaluateLine(line, settings).Result, value) << line;
}

TEST(LineNames, RandomFunctionsAndTheWorksheetsReach) {
  EXPECT_TRUE(quorvel::UsesRandomFunction("1+rnd(1)"));
  EXPECT_TRUE(quorvel::UsesRandomFunction("ＲＡＮＤ（1）"));
  EXPECT_FALSE(quorvel::UsesRandomFunction("rndx+brand+1e5"));

  // A name that only holds the text may read nothing, and that is allowed.
  for (const char* line : {"ANS*2", "ｓｑｒｔ（ａｎｓ）", "Arr(1)", "TCmSYS_Fld_Value(8)", "transit"})
    EXPECT_TRUE(quorvel::MayReadWorksheet(line)) << line;
  for (const char* line : {"1+2", "a+n+s", "sin(x)*r"}) EXPECT_FALSE(quorvel::MayReadWorksheet(line)) << line;
}

}  // namespace
