// Character classes and case rules shared by the front-end stages.
//
// Upper-casing is ASCII-only everywhere in the compiler: only a to z change,
// so that bytes of multi-byte UTF-8 sequences pass through untouched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::text {

constexpr char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string Upper(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
}

// Prefix followed by Text in upper case, as one lookup key: built in Buffer
// when it fits, which the names a text holds do, so that a lookup costs no
// allocation; else in Spill.
inline std::string_view UpperKey(std::string_view Prefix, std::string_view Text, std::span<char> Buffer,
                                 std::string& Spill) {
  if (Prefix.size() + Text.size() > Buffer.size()) {
    Spill.assign(Prefix);
    Spill.append(Text);
    for (char& c : Spill) c = UpperChar(c);
    return Spill;
  }
  std::size_t n = 0;
  for (char c : Prefix) Buffer[n++] = UpperChar(c);
  for (char c : Text) Buffer[n++] = UpperChar(c);
  return std::string_view(Buffer.data(), n);
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// May begin an identifier.
inline bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
// May continue an identifier.
inline bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// Space, TAB, LF or CR: what separates names in keys and parameter lists.
inline bool IsGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Case-insensitive equality of two names (ASCII).
constexpr bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// The brackets of Text[0, End): for each '(' the position of its matching ')'
// (npos when unmatched) and the positions of the commas directly inside it.
// Built with a fixed number of allocations however many brackets there are:
// the commas of all brackets lie in one list, grouped by their bracket.
struct TBracketMap {
  std::vector<std::size_t> Close;
  std::size_t TopLevelComma = std::string::npos;  // the first comma enclosed by no '('

  // The commas directly inside the '(' at Open, in order.
  std::span<const std::size_t> Commas(std::size_t Open) const {
    return {CommaList.data() + CommaFirst[Open], CommaList.data() + CommaFirst[Open + 1]};
  }

  std::vector<std::size_t> CommaList;
  std::vector<std::uint32_t> CommaFirst;  // per position, and one past the end
};

inline TBracketMap MapBrackets(const std::string& Text, std::size_t End) {
  TBracketMap map;
  map.Close.assign(End, std::string::npos);
  // First the count of each bracket's commas, kept where its group will end;
  // then each comma is put in its group.
  map.CommaFirst.assign(End + 1, 0);
  std::vector<std::size_t> open;
  std::vector<std::pair<std::size_t, std::size_t>> commas;  // (its bracket, its position)
  for (std::size_t i = 0; i < End; ++i) {
    if (Text[i] == '(') {
      open.push_back(i);
    } else if (Text[i] == ')' && !open.empty()) {
      map.Close[open.back()] = i;
      open.pop_back();
    } else if (Text[i] == ',') {
      if (open.empty()) {
        map.TopLevelComma = std::min(map.TopLevelComma, i);
      } else {
        ++map.CommaFirst[open.back() + 1];
        commas.emplace_back(open.back(), i);
      }
    }
  }
  if (commas.empty()) return map;
  for (std::size_t i = 0; i < End; ++i) map.CommaFirst[i + 1] += map.CommaFirst[i];
  map.CommaList.resize(commas.size());
  std::vector<std::uint32_t> next(map.CommaFirst.begin(), map.CommaFirst.end() - 1);
  for (const auto& [bracket, at] : commas) map.CommaList[next[bracket]++] = at;
  return map;
}

// Whether the integral, IF and argument-list stages can change Text at all.
// A stage that cannot would copy Text as it stands, '#' runs included, so
// the front end skips it. Each answers true whenever its stage finds a form
// to rewrite (or refuse); a false true only costs the stage's walk.
bool MayHoldIntegral(const std::string& Text);
bool MayHoldIfForm(const std::string& Text);
bool MayHoldArgumentList(const std::string& Text);

}  // namespace quorvel::text
