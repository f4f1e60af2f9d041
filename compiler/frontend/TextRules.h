// Character classes and case rules shared by the front-end stages.
//
// Upper-casing is ASCII-only everywhere in the compiler: only a to z change,
// so that bytes of multi-byte UTF-8 sequences pass through untouched.
#pragma once

#include <string>

namespace quorvel::text {

inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string Upper(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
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
inline bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

}  // namespace quorvel::text
