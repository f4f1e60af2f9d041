#include "LineText.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "TextRules.h"
#include "TrackedText.h"

namespace quorvel {
namespace {

using text::Insert;
using text::IsDigit;
using text::IsNameChar;
using text::IsNameStart;
using text::Put;
using text::TTrackedText;

// Where the number starting at Start ends: digits and points, then an
// exponent where digits follow it, so that "1E5" holds no name. (The
// compiler's scanner refuses what this reads leniently, "1.2.3" or "2EX";
// such a line fails to compile whatever names it holds.)
std::size_t SkipNumber(const std::string& Text, std::size_t Start) {
  std::size_t p = Start;
  while (p < Text.size() && (IsDigit(Text[p]) || Text[p] == '.')) ++p;
  if (p < Text.size() && (Text[p] == 'E' || Text[p] == 'e')) {
    std::size_t q = p + 1;
    if (q < Text.size() && (Text[q] == '+' || Text[q] == '-')) ++q;
    if (q < Text.size() && IsDigit(Text[q])) {
      while (q < Text.size() && IsDigit(Text[q])) ++q;
      p = q;
    }
  }
  return p;
}

std::size_t SkipName(const std::string& Text, std::size_t Start) {
  std::size_t p = Start;
  while (p < Text.size() && IsNameChar(Text[p])) ++p;
  return p;
}

// The code point at Text[At] and its length in bytes; a byte that starts no
// well-formed sequence stands for itself.
std::pair<char32_t, std::size_t> DecodeAt(const std::string& Text, std::size_t At) {
  const auto lead = static_cast<unsigned char>(Text[At]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
  if (length == 1 || length == 0 || At + length > Text.size()) return {lead, 1};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(Text[At + k]);
    if ((next & 0xC0) != 0x80) return {lead, 1};
    code = code << 6 | (next & 0x3F);
  }
  return {code, length};
}

// The ASCII character a typed character stands for, or 0 when it is read as
// it is. The full-width forms lie 0xFEE0 above their ASCII ones.
char AsciiFor(char32_t Code) {
  if (Code == U'×') return '*';
  if (Code == U'÷') return '/';
  const bool digit = Code >= U'０' && Code <= U'９';
  const bool letter = (Code >= U'Ａ' && Code <= U'Ｚ') || (Code >= U'ａ' && Code <= U'ｚ');
  const std::u32string_view operators = U"（）＋－＊／＾，．";
  if (digit || letter || operators.find(Code) != std::u32string_view::npos)
    return static_cast<char>(Code - 0xFEE0);
  return 0;
}

// The full-width forms and × ÷ as ASCII; every other character as typed.
// Each character's origin is its typed offset.
TTrackedText AsciiForms(const std::string& Typed) {
  TTrackedText ascii;
  ascii.Text.reserve(Typed.size());
  ascii.Origins.reserve(Typed.size() + 1);
  for (std::size_t p = 0; p < Typed.size();) {
    const auto [code, length] = DecodeAt(Typed, p);
    if (const char plain = AsciiFor(code); plain != 0)
      Put(ascii, plain, p);
    else
      Insert(ascii, std::string_view(Typed).substr(p, length), p);
    p += length;
  }
  return ascii;
}

constexpr const char* kHeaviside = "HEAVISIDE";

// The function a help name calls, whatever its case; nullptr for every
// other name.
const char* AliasedFunction(std::string_view Name) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"SIGN", "SGN"}, {"SH", "SINH"},  {"CH", "COSH"},
      {"TH", "TANH"},  {"CTH", "COTH"}, {kHeaviside, kHeaviside},
  };
  for (const auto& [name, function] : kAliases)
    if (text::SameName(Name, name)) return function;
  return nullptr;
}

// The help names rewritten in Input, each character keeping the origin of
// the one it came from. heaviside(x) opens "((SGN" before its own bracket
// and closes with ")+1)/2)" at the bracket that matches it.
TTrackedText RewriteAliases(const TTrackedText& Input) {
  const std::string& Text = Input.Text;
  const std::vector<std::size_t>& Offsets = Input.Origins;
  TTrackedText out;
  std::vector<int> heavisideDepths;  // the bracket depth each open heaviside closes at
  int depth = 0;
  for (std::size_t p = 0; p < Text.size();) {
    const char c = Text[p];
    if (IsDigit(c) || c == '.') {
      for (const std::size_t end = SkipNumber(Text, p); p < end; ++p) Put(out, Text[p], Offsets[p]);
    } else if (IsNameStart(c)) {
      const std::size_t end = SkipName(Text, p);
      std::size_t bracket = end;
      while (bracket < Text.size() && (Text[bracket] == ' ' || Text[bracket] == '\t')) ++bracket;
      const bool called = bracket < Text.size() && Text[bracket] == '(';
      const char* function = called ? AliasedFunction(std::string_view(Text).substr(p, end - p)) : nullptr;
      if (function == kHeaviside) {
        Insert(out, "((SGN", Offsets[p]);
        heavisideDepths.push_back(depth + 1);
      } else if (function != nullptr) {
        Insert(out, function, Offsets[p]);
      } else {
        for (std::size_t q = p; q < end; ++q) Put(out, Text[q], Offsets[q]);
      }
      p = end;
    } else {
      if (c == '(') ++depth;
      Put(out, c, Offsets[p]);
      if (c == ')') {
        if (!heavisideDepths.empty() && heavisideDepths.back() == depth) {
          Insert(out, "+1)/2)", Offsets[p]);
          heavisideDepths.pop_back();
        }
        --depth;
      }
      ++p;
    }
  }
  return out;
}

// Calls Visit with each name of Text, as it is written, until it returns
// true. Allocates nothing.
template <class F>
bool AnyName(const std::string& Text, F&& Visit) {
  for (std::size_t p = 0; p < Text.size();) {
    if (IsDigit(Text[p]) || Text[p] == '.') {
      p = SkipNumber(Text, p);
    } else if (IsNameStart(Text[p])) {
      const std::size_t end = SkipName(Text, p);
      if (Visit(std::string_view(Text).substr(p, end - p))) return true;
      p = end;
    } else {
      ++p;
    }
  }
  return false;
}

// Whether Typed reads as it stands: ASCII only (every form AsciiForms
// rewrites is a multi-byte character) and no name that is a help name.
// Allocates nothing.
bool ReadsAsTyped(const std::string& Typed) {
  for (const char c : Typed)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return !AnyName(Typed, [](std::string_view Name) { return AliasedFunction(Name) != nullptr; });
}

}  // namespace

TForgivingReading::TForgivingReading(std::string Text, std::vector<std::size_t> TypedOffsets)
    : text_(std::move(Text)), typedOffsets_(std::move(TypedOffsets)) {}

std::size_t TForgivingReading::TypedOffset(std::size_t Offset) const {
  if (typedOffsets_.empty()) return std::min(Offset, text_.size());
  return typedOffsets_[std::min(Offset, typedOffsets_.size() - 1)];
}

TForgivingReading ReadForgivingly(const std::string& Typed) {
  if (ReadsAsTyped(Typed)) return TForgivingReading(Typed, {});
  TTrackedText read = RewriteAliases(AsciiForms(Typed));
  // Most lines read as typed; they keep no map.
  if (read.Text == Typed) return TForgivingReading(Typed, {});
  read.Origins.push_back(Typed.size());
  return TForgivingReading(std::move(read.Text), std::move(read.Origins));
}

bool UsesRandomFunction(const std::string& Typed) {
  return AnyName(ReadForgivingly(Typed).Text(), [](std::string_view Name) {
    return text::SameName(Name, "RND") || text::SameName(Name, "RAND") || text::SameName(Name, "RANDOM");
  });
}

bool MayReadWorksheet(const std::string& Typed) { return MayReadWorksheet(ReadForgivingly(Typed)); }

bool MayReadWorksheet(const TForgivingReading& Reading) {
  const std::string_view text = Reading.Text();
  for (std::size_t p = 0; p < text.size(); ++p) {
    const char c = text::UpperChar(text[p]);
    if (c != 'A' && c != 'T') continue;
    for (const std::string_view reach : {"ANS", "ARR", "TCMSYS"})
      if (text::SameName(text.substr(p, reach.size()), reach)) return true;
  }
  return false;
}

}  // namespace quorvel
