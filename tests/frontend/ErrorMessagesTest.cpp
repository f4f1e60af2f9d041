/*
 * Checks the three message lookups of TCompile against one table whose row index is the error
 * code. Codes 0 to 18 give their own row, and any other number gives the kErrorNoDescription row.
 * An object's GetError follows its stored code in the gb text. The named TError constants land on
 * the rows their meaning matches, so renumbering the enum or moving a row fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "FrontendAccess.h"

namespace {

// One row of kExpected: gb is compared with GetErrorGB, big5 with GetErrorBIG5 and english with
// GetErrorEnglish. Row 0, kErrorNone, holds empty text in all three.
struct Messages {
  const char* gb;
  const char* big5;
  const char* english;
};

// All nineteen codes in the three languages, as shown to users.
const Messages kExpected[19] = {
    {"", "", ""},
    {"不知道的错误!", "不知道的錯誤!", "Not knowing error."},
    {"找不到错误号所对应的错误描述!", "找不到錯誤號所對應的錯誤描述!",
     "Can not find the error code opposite describe."},
    {"编译时指令的十六进制代码错误!", "編譯時指令的十六進制代碼錯誤!",
     "The CPU instruction's HEX code error, when compile the text."},
    {"编译时传入指令长度错误!", "編譯時傳入指令長度錯誤!",
     "Stream into the instruction length is error, when compile the text."},
    {"编译得到参数名称时发生错误!", "編譯得到參數名稱時發生錯誤!",
     "Find a error when do compile to get the parameters's name."},
    {"编译得到函数名称时发生错误!", "編譯得到函數名稱時發生錯誤!",
     "Find a error when do compile to get the functions's name."},
    {"语法发生错误!", "語法發生錯誤!", "Wording error!"},
    {"语法错误,在 ( ) 处!", "語法錯誤,在 ( ) 處!", "Wording error for the \"( )\" ."},
    {"编译优化时发生错误!", "編譯\xE4\xBC\x98化時發生錯誤!", "Find a error when do the compile optimize."},
    {"函数编译错误(或超出定义域)!", "函數編譯錯誤(或超出定義域)!",
     "Get the error when compile then function, or overstep the define extent."},
    {"函数书写格式错误!", "函數書寫格式錯誤!", "The Function's writeing format error."},
    {"积分函数书写格式错误!", "積分函數書寫格式錯誤!", "The integral function's writeing format error."},
    {"编译读取常数数字时发生错误!", "編譯讀取常數數字時發生錯誤!",
     "Find a error when do compile to get the constant's character."},
    {"编译读取标识符时发生错误!", "編譯讀取標識符時發生錯誤!",
     "Find a error when do compile to get the marking's character."},
    {"语法错误,有不识别的字符!", "語法錯誤,有不識別的字符!", "Wording error,have characters did not define."},
    {"注释符号不匹配!  { } 或 /*  */", "注釋符號不匹配!  { } 或 /*  */", "Note match error!  { } or /*  */"},
    {"参数列表错误!", "參數列表錯誤!", "Function parameter List Error."},
    {"If函数书写格式错误!", "If函數書寫格式錯誤!", "The 'If' function's writeing format error."},
};

}  // namespace

// Takes codes 0 through 18 in turn; streaming the code into each check names the failing row.
TEST(ErrorMessages, EveryCodeInEveryLanguage) {
  for (int code = 0; code < 19; ++code) {
    EXPECT_EQ(TCompile::GetErrorGB(code), kExpected[code].gb) << code;
    EXPECT_EQ(TCompile::GetErrorBIG5(code), kExpected[code].big5) << code;
    EXPECT_EQ(TCompile::GetErrorEnglish(code), kExpected[code].english) << code;
  }
}

// 19 is one past the last row. The lowest int is written as -2147483647 - 1 because the literal
// 2147483648 does not fit in int, so negating it would give a wider type rather than an int.
TEST(ErrorMessages, UnknownNumbersGetTheNoDescriptionText) {
  for (int code : {19, -1, 1000, -2147483647 - 1}) {
    EXPECT_EQ(TCompile::GetErrorGB(code), kExpected[TCompile::kErrorNoDescription].gb) << code;
    EXPECT_EQ(TCompile::GetErrorBIG5(code), kExpected[TCompile::kErrorNoDescription].big5) << code;
    EXPECT_EQ(TCompile::GetErrorEnglish(code), kExpected[TCompile::kErrorNoDescription].english) << code;
  }
}

// A new object reports the empty text of code 0. Forcing its code through the access struct
// switches GetError to the bracket message, and a successful SetText resets the code so the text
// is empty again.
TEST(ErrorMessages, ObjectReportsItsOwnCodeInSimplifiedChinese) {
  TCompile c;
  EXPECT_EQ(c.GetError(), "");
  TCompileTestAccess::ErrorCode(c) = TCompile::kErrorBrackets;
  EXPECT_EQ(c.GetError(), kExpected[TCompile::kErrorBrackets].gb);
  ASSERT_TRUE(c.SetText("1", "", false));
  EXPECT_EQ(c.GetError(), "");
}

// Pairs each enumerator with its English text rather than with a number, so the enumerator values
// are checked against the row order of the message table.
TEST(ErrorMessages, EachNamedErrorHasTheMessageOfItsMeaning) {
  using E = TCompile;
  const std::pair<E::TError, const char*> named[] = {
      {E::kErrorNone, ""},
      {E::kErrorUnknown, "Not knowing error."},
      {E::kErrorNoDescription, "Can not find the error code opposite describe."},
      {E::kErrorHexCode, "The CPU instruction's HEX code error, when compile the text."},
      {E::kErrorHexLength, "Stream into the instruction length is error, when compile the text."},
      {E::kErrorOperandName, "Find a error when do compile to get the parameters's name."},
      {E::kErrorFunctionName, "Find a error when do compile to get the functions's name."},
      {E::kErrorSyntax, "Wording error!"},
      {E::kErrorBrackets, "Wording error for the \"( )\" ."},
      {E::kErrorOptimisation, "Find a error when do the compile optimize."},
      {E::kErrorFunctionDomain, "Get the error when compile then function, or overstep the define extent."},
      {E::kErrorFunctionFormat, "The Function's writeing format error."},
      {E::kErrorIntegralFormat, "The integral function's writeing format error."},
      {E::kErrorConstant, "Find a error when do compile to get the constant's character."},
      {E::kErrorIdentifier, "Find a error when do compile to get the marking's character."},
      {E::kErrorUnknownCharacter, "Wording error,have characters did not define."},
      {E::kErrorUnmatchedNote, "Note match error!  { } or /*  */"},
      {E::kErrorParameterList, "Function parameter List Error."},
      {E::kErrorIfFormat, "The 'If' function's writeing format error."},
  };
  // On failure the enumerator prints as its numeric value, which is the row that was looked up.
  for (const auto& [error, english] : named) EXPECT_EQ(E::GetErrorEnglish(error), english) << error;
}
