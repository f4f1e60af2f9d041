#include "LineText.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quorvel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string Text) {
  for (char& c : Text) c = Upper(c);
  return Text;
}

// Where the number starting at Start ends, read as the compiler reads it:
// digits and a point, then an exponent, so that "1E5" holds no name.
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

// The reading built byte by byte, each byte with the typed offset it came from.
class TReadingBuilder {
 public:
  void Add(char Byte, std::size_t TypedOffset) {
    text_ += Byte;
    offsets_.push_back(TypedOffset);
  }
  void Add(std::string_view Bytes, std::size_t TypedOffset) {
    for (const char byte : Bytes) Add(byte, TypedOffset);
  }
  std::string& Text() { return text_; }
  std::vector<std::size_t>& Offsets() { return offsets_; }

 private:
  std::string text_;
  std::vector<std::size_t> offsets_;
};

// The full-width forms and × ÷ as ASCII; every other character as typed.
TReadingBuilder AsciiForms(const std::string& Typed) {
  TReadingBuilder ascii;
  ascii.Text().reserve(Typed.size());
  ascii.Offsets().reserve(Typed.size() + 1);
  for (std::size_t p = 0; p < Typed.size();) {
    const auto [code, length] = DecodeAt(Typed, p);
    if (const char plain = AsciiFor(code); plain != 0)
      ascii.Add(plain, p);
    else
      ascii.Add(std::string_view(Typed).substr(p, length), p);
    p += length;
  }
  return ascii;
}

constexpr const char* kHeaviside = "HEAVISIDE";

// The function a help name calls, by its upper-case spelling; nullptr for
// every other name.
const char* AliasedFunction(const std::string& UpperName) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"SIGN", "SGN"}, {"SH", "SINH"},  {"CH", "COSH"},
      {"TH", "TANH"},  {"CTH", "COTH"}, {kHeaviside, kHeaviside},
  };
  for (const auto& [name, function] : kAliases)
    if (UpperName == name) return function;
  return nullptr;
}

// The help names rewritten in Text; Offsets[i] is where Text[i] came from.
// heaviside(x) opens "((SGN" before its own bracket and closes with
// ")+1)/2)" at the bracket that matches it.
TReadingBuilder RewriteAliases(const std::string& Text, const std::vector<std::size_t>& Offsets) {
  TReadingBuilder out;
  std::vector<int> heavisideDepths;  // the bracket depth each open heaviside closes at
  int depth = 0;
  for (std::size_t p = 0; p < Text.size();) {
    const char c = Text[p];
    if (IsDigit(c) || c == '.') {
      for (const std::size_t end = SkipNumber(Text, p); p < end; ++p) out.Add(Text[p], Offsets[p]);
    } else if (IsNameStart(c)) {
      const std::size_t end = SkipName(Text, p);
      std::size_t bracket = end;
      while (bracket < Text.size() && (Text[bracket] == ' ' || Text[bracket] == '\t')) ++bracket;
      const bool called = bracket < Text.size() && Text[bracket] == '(';
      const char* function = called ? AliasedFunction(UpperText(Text.substr(p, end - p))) : nullptr;
      if (function == kHeaviside) {
        out.Add("((SGN", Offsets[p]);
        heavisideDepths.push_back(depth + 1);
      } else if (function != nullptr) {
        out.Add(function, Offsets[p]);
      } else {
        for (std::size_t q = p; q < end; ++q) out.Add(Text[q], Offsets[q]);
      }
      p = end;
    } else {
      if (c == '(') ++depth;
      out.Add(c, Offsets[p]);
      if (c == ')') {
        if (!heavisideDepths.empty() && heavisideDepths.back() == depth) {
          out.Add("+1)/2)", Offsets[p]);
          heavisideDepths.pop_back();
        }
        --depth;
      }
      ++p;
    }
  }
  return out;
}

// Calls Visit with each name of Text, upper-cased, until it returns true.
template <class F>
bool AnyName(const std::string& Text, F&& Visit) {
  for (std::size_t p = 0; p < Text.size();) {
    if (IsDigit(Text[p]) || Text[p] == '.') {
      p = SkipNumber(Text, p);
    } else if (IsNameStart(Text[p])) {
      const std::size_t end = SkipName(Text, p);
      if (Visit(UpperText(Text.substr(p, end - p)))) return true;
      p = end;
    } else {
      ++p;
    }
  }
  return false;
}

}  // namespace

TForgivingReading::TForgivingReading(std::string Text, std::vector<std::size_t> TypedOffsets)
    : text_(std::move(Text)), typedOffsets_(std::move(TypedOffsets)) {}

std::size_t TForgivingReading::TypedOffset(std::size_t Offset) const {
  if (typedOffsets_.empty()) return std::min(Offset, text_.size());
  return typedOffsets_[std::min(Offset, typedOffsets_.size() - 1)];
}

TForgivingReading ReadForgivingly(const std::string& Typed) {
  TReadingBuilder ascii = AsciiForms(Typed);
  TReadingBuilder read = RewriteAliases(ascii.Text(), ascii.Offsets());
  // Most lines read as typed; they keep no map.
  if (read.Text() == Typed) return TForgivingReading(Typed, {});
  read.Offsets().push_back(Typed.size());
  return TForgivingReading(std::move(read.Text()), std::move(read.Offsets()));
}

bool UsesRandomFunction(const std::string& Typed) {
  return AnyName(ReadForgivingly(Typed).Text(),
                 [](const std::string& Name) { return Name == "RND" || Name == "RAND" || Name == "RANDOM"; });
}

bool MayReadWorksheet(const std::string& Typed) { return MayReadWorksheet(ReadForgivingly(Typed)); }

bool MayReadWorksheet(const TForgivingReading& Reading) {
  const std::string text = UpperText(Reading.Text());
  for (const char* reach : {"ANS", "ARR", "TCMSYS"})
    if (text.find(reach) != std::string::npos) return true;
  return false;
}

}  // namespace quorvel
