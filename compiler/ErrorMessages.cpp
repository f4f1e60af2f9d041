// Error texts by number, in simplified Chinese, traditional Chinese and
// English. The texts are shown to people and matched by callers byte for
// byte: spacing and punctuation (ASCII, not full-width) are deliberate.
#include <array>
#include <cstdint>

#include "quorvel/TCompile.h"

namespace {

constexpr int kMessageCount = TCompile::kErrorIfFormat + 1;
using TMessageTable = std::array<const char*, kMessageCount>;

constexpr TMessageTable kGB = {
    "",
    "不知道的错误!",
    "找不到错误号所对应的错误描述!",
    "编译时指令的十六进制代码错误!",
    "编译时传入指令长度错误!",
    "编译得到参数名称时发生错误!",
    "编译得到函数名称时发生错误!",
    "语法发生错误!",
    "语法错误,在 ( ) 处!",
    "编译优化时发生错误!",
    "函数编译错误(或超出定义域)!",
    "函数书写格式错误!",
    "积分函数书写格式错误!",
    "编译读取常数数字时发生错误!",
    "编译读取标识符时发生错误!",
    "语法错误,有不识别的字符!",
    "注释符号不匹配!  { } 或 /*  */",
    "参数列表错误!",
    "If函数书写格式错误!",
};

// Code 9 writes 优化 with the simplified 优, as the text always has.
constexpr TMessageTable kBIG5 = {
    "",
    "不知道的錯誤!",
    "找不到錯誤號所對應的錯誤描述!",
    "編譯時指令的十六進制代碼錯誤!",
    "編譯時傳入指令長度錯誤!",
    "編譯得到參數名稱時發生錯誤!",
    "編譯得到函數名稱時發生錯誤!",
    "語法發生錯誤!",
    "語法錯誤,在 ( ) 處!",
    "編譯优化時發生錯誤!",
    "函數編譯錯誤(或超出定義域)!",
    "函數書寫格式錯誤!",
    "積分函數書寫格式錯誤!",
    "編譯讀取常數數字時發生錯誤!",
    "編譯讀取標識符時發生錯誤!",
    "語法錯誤,有不識別的字符!",
    "注釋符號不匹配!  { } 或 /*  */",
    "參數列表錯誤!",
    "If函數書寫格式錯誤!",
};

constexpr TMessageTable kEnglish = {
    "",
    "Not knowing error.",
    "Can not find the error code opposite describe.",
    "The CPU instruction's HEX code error, when compile the text.",
    "Stream into the instruction length is error, when compile the text.",
    "Find a error when do compile to get the parameters's name.",
    "Find a error when do compile to get the functions's name.",
    "Wording error!",
    "Wording error for the \"( )\" .",
    "Find a error when do the compile optimize.",
    "Get the error when compile then function, or overstep the define extent.",
    "The Function's writeing format error.",
    "The integral function's writeing format error.",
    "Find a error when do compile to get the constant's character.",
    "Find a error when do compile to get the marking's character.",
    "Wording error,have characters did not define.",
    "Note match error!  { } or /*  */",
    "Function parameter List Error.",
    "The 'If' function's writeing format error.",
};

// Any number without an entry, negative ones included, gets the text that
// says so.
std::string Lookup(const TMessageTable& Table, int xErrorCode) {
  const auto code = static_cast<std::uint32_t>(xErrorCode);
  return Table[code < kMessageCount ? code : std::uint32_t{TCompile::kErrorNoDescription}];
}

}  // namespace

std::string TCompile::GetErrorGB(int xErrorCode) { return Lookup(kGB, xErrorCode); }
std::string TCompile::GetErrorBIG5(int xErrorCode) { return Lookup(kBIG5, xErrorCode); }
std::string TCompile::GetErrorEnglish(int xErrorCode) { return Lookup(kEnglish, xErrorCode); }
