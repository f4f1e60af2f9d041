// Normalisation: raw expression text in, normal form out.
//
// The bracket check on the raw text, then the normal form: upper case, no
// notes, no line characters, no spaces beside operators, '^' for power, '%'
// for MOD, explicit zeros before leading minus signs.

#include <vector>

#include "TextRules.h"
#include "TrackedText.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::Advance;
using quorvel::text::Copy;
using quorvel::text::Drop;
using quorvel::text::Put;
using quorvel::text::TextOf;
using quorvel::text::UpperChar;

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
// Returns the position of the first '#' (the text is then left as it was),
// or npos.
template <class TText>
std::size_t ReplaceLineCharactersAndMod(TText& Text) {
  const std::string& text = TextOf(Text);
  TText out;
  TextOf(out).reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') return i;
    if (IsLineCharacter(c)) {
      Put(out, ' ', i);
    } else if (c == 'M' && text.compare(i, 3, "MOD") == 0 && (i == 0 || text[i - 1] == ' ') &&
               (i + 3 == text.size() || text[i + 3] == ' ')) {
      Put(out, '%', i);
      i += 2;
    } else {
      Put(out, c, i);
    }
  }
  Advance(Text, out);
  return std::string::npos;
}

// Exactly two '*' in a row are the power operator; other runs stay.
template <class TText>
void ReplacePowerOperator(TText& Text) {
  const std::string& text = TextOf(Text);
  TText out;
  TextOf(out).reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '*') {
      Put(out, text[i], i);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] == '*') ++end;
    if (end - i == 2)
      Put(out, '^', i);
    else
      Copy(out, text, i, end - i);
    i = end;
  }
  Advance(Text, out);
}

template <class TText>
void RemoveSpacesAroundOperators(TText& Text) {
  const std::string& text = TextOf(Text);
  TText out;
  TextOf(out).reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsOperatorCharacter(c)) {
      Put(out, c, i);
      continue;
    }
    while (!TextOf(out).empty() && TextOf(out).back() == ' ') Drop(out, 1);
    Put(out, c, i);
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  Advance(Text, out);
}

template <class TText>
void TrimSpaces(TText& Text) {
  const std::string& text = TextOf(Text);
  const std::size_t first = text.find_first_not_of(' ');
  TText out;
  if (first != std::string::npos) Copy(out, text, first, text.find_last_not_of(' ') - first + 1);
  Advance(Text, out);
}

// A sign opens the text or follows '(' or ','. The test reads the input, so
// in "(+-3)" only the '+' is a sign; the '-' after it stays an operator. The
// '0' written before a minus stands for the minus.
template <class TText>
void WriteSigns(TText& Text) {
  const std::string& text = TextOf(Text);
  TText out;
  TextOf(out).reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool signContext = i == 0 || text[i - 1] == '(' || text[i - 1] == ',';
    if (signContext && c == '+') continue;
    if (signContext && c == '-') Put(out, '0', i);
    Put(out, c, i);
  }
  Advance(Text, out);
}

// Where the bracket check fails: the first ')' that closes nothing, else
// the innermost '(' that nothing closes; npos when the brackets balance.
std::size_t UnmatchedBracket(const std::string& Text) {
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '(') {
      open.push_back(i);
    } else if (Text[i] == ')') {
      if (open.empty()) return i;
      open.pop_back();
    }
  }
  return open.empty() ? std::string::npos : open.back();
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
// becomes one space, which stands for the note's first mark; notes do not
// nest. An unclosed { or /* is kErrorUnmatchedNote, found at its first mark,
// and leaves the text as it was.
template <class TText>
void TCompile::RemoveNotes(TText& Text) {
  const std::string& text = TextOf(Text);
  TText out;
  TextOf(out).reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    std::size_t resume = std::string::npos;
    if (c == '{') {
      const std::size_t close = text.find('}', i + 1);
      if (close == std::string::npos) {
        FailAt(kErrorUnmatchedNote, kInputText, i);
        return;
      }
      resume = close + 1;
    } else if (c == '/' && next == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string::npos) {
        FailAt(kErrorUnmatchedNote, kInputText, i);
        return;
      }
      resume = close + 2;
    } else if (c == '/' && next == '/') {
      const std::size_t lineEnd = text.find("\r\n", i + 2);
      resume = lineEnd == std::string::npos ? text.size() : lineEnd + 2;
    }
    if (resume == std::string::npos) {
      Put(out, c, i);
      ++i;
    } else {
      Put(out, ' ', i);
      i = resume;
    }
  }
  Put(out, ' ', quorvel::text::kNoOrigin);
  Advance(Text, out);
}

// Steps that precede the rewriting stages: the bracket check on the raw text,
// then the normal form, in place. False on failure: unbalanced brackets, an
// unknown character or an unmatched note.
template <class TText>
bool TCompile::NormaliseText(TText& Text) {
  std::string& text = TextOf(Text);
  if (!CheckBrackets(text)) {
    FailAt(kErrorBrackets, kInputText, UnmatchedBracket(text));
    return false;
  }
  for (char& c : text) c = UpperChar(c);
  CheckStopRequest();
  if (FEnabledNote) {
    RemoveNotes(Text);
    if (ErrorCode != 0) return false;
  }
  if (const std::size_t hash = ReplaceLineCharactersAndMod(Text); hash != std::string::npos) {
    FailAt(kErrorUnknownCharacter, kInputWithoutNotes, hash);
    return false;
  }
  CheckStopRequest();
  ReplacePowerOperator(Text);
  RemoveSpacesAroundOperators(Text);
  CheckStopRequest();
  TrimSpaces(Text);
  WriteSigns(Text);
  return true;
}

template bool TCompile::NormaliseText(std::string&);
template bool TCompile::NormaliseText(quorvel::text::TTrackedText&);
template void TCompile::RemoveNotes(quorvel::text::TTrackedText&);
