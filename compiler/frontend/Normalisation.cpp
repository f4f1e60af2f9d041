// Normalisation: raw expression text in, normal form out.
//
// The bracket check on the raw text, then the normal form: upper case, no
// notes, no line characters, no spaces beside operators, '^' for power, '%'
// for MOD, explicit zeros before leading minus signs.

#include "TextRules.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::Upper;

bool IsLineCharacter(char c) { return c == '\r' || c == '\n' || c == '\t'; }

bool IsOperatorCharacter(char c) {
  switch (c) {
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '^':
      return true;
    default:
      return false;
  }
}

// CR, LF and TAB become spaces; a MOD standing between spaces (or the text's
// ends) becomes '%'; '#' is reserved for the compiler's own end markers.
// The MOD test reads the text as it was, so a TAB beside MOD does not count.
bool ReplaceLineCharactersAndMod(std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '#') return false;
    if (IsLineCharacter(c)) {
      out += ' ';
    } else if (c == 'M' && Text.compare(i, 3, "MOD") == 0 && (i == 0 || Text[i - 1] == ' ') &&
               (i + 3 == Text.size() || Text[i + 3] == ' ')) {
      out += '%';
      i += 2;
    } else {
      out += c;
    }
  }
  Text = std::move(out);
  return true;
}

// Exactly two '*' in a row are the power operator; other runs stay.
void ReplacePowerOperator(std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    if (Text[i] != '*') {
      out += Text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < Text.size() && Text[end] == '*') ++end;
    if (end - i == 2)
      out += '^';
    else
      out.append(end - i, '*');
    i = end;
  }
  Text = std::move(out);
}

void RemoveSpacesAroundOperators(std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (!IsOperatorCharacter(c)) {
      out += c;
      continue;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += c;
    while (i + 1 < Text.size() && Text[i + 1] == ' ') ++i;
  }
  Text = std::move(out);
}

void TrimSpaces(std::string& Text) {
  const std::size_t first = Text.find_first_not_of(' ');
  if (first == std::string::npos) {
    Text.clear();
    return;
  }
  Text = Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

// A sign opens the text or follows '(' or ','. The test reads the input, so
// in "(+-3)" only the '+' is a sign; the '-' after it stays an operator.
void WriteSigns(std::string& Text) {
  std::string out;
  out.reserve(Text.size() + Text.size() / 2);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    const bool signContext = i == 0 || Text[i - 1] == '(' || Text[i - 1] == ',';
    if (signContext && c == '+') continue;
    if (signContext && c == '-') out += '0';
    out += c;
  }
  Text = std::move(out);
}

}  // namespace

bool TCompile::CheckBrackets(const std::string& Text) {
  long depth = 0;
  for (char c : Text) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

// Notes: {...}, /*...*/ and // up to a CR LF pair (or the end). Each note
// becomes one space; notes do not nest. An unclosed { or /* is kErrorUnmatchedNote and
// leaves the text as it was.
void TCompile::RemoveNotes(std::string& Text) {
  std::string out;
  out.reserve(Text.size() + 1);
  std::size_t i = 0;
  while (i < Text.size()) {
    const char c = Text[i];
    const char next = i + 1 < Text.size() ? Text[i + 1] : '\0';
    std::size_t resume = std::string::npos;
    if (c == '{') {
      const std::size_t close = Text.find('}', i + 1);
      if (close == std::string::npos) {
        ErrorCode = kErrorUnmatchedNote;
        return;
      }
      resume = close + 1;
    } else if (c == '/' && next == '*') {
      const std::size_t close = Text.find("*/", i + 2);
      if (close == std::string::npos) {
        ErrorCode = kErrorUnmatchedNote;
        return;
      }
      resume = close + 2;
    } else if (c == '/' && next == '/') {
      const std::size_t lineEnd = Text.find("\r\n", i + 2);
      resume = lineEnd == std::string::npos ? Text.size() : lineEnd + 2;
    }
    if (resume == std::string::npos) {
      out += c;
      ++i;
    } else {
      out += ' ';
      i = resume;
    }
  }
  out += ' ';
  Text = std::move(out);
}

// Steps that precede the rewriting stages: the bracket check on the raw text,
// then the normal form. False on failure: unbalanced brackets, an unknown
// character or an unmatched note.
bool TCompile::NormaliseText(std::string& Text) {
  if (!CheckBrackets(Text)) {
    ErrorCode = kErrorBrackets;
    return false;
  }
  std::string text = Upper(Text);
  CheckStopRequest();
  if (FEnabledNote) {
    RemoveNotes(text);
    if (ErrorCode != 0) return false;
  }
  if (!ReplaceLineCharactersAndMod(text)) {
    ErrorCode = kErrorUnknownCharacter;
    return false;
  }
  CheckStopRequest();
  ReplacePowerOperator(text);
  RemoveSpacesAroundOperators(text);
  CheckStopRequest();
  TrimSpaces(text);
  WriteSigns(text);
  Text = std::move(text);
  return true;
}
