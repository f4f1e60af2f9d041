// User definitions: text macros on the stored expression, applied before it
// is compiled. A name definition replaces whole words; a function definition
// expands every call with the right number of arguments, one level deep for
// recursive bodies; a constant definition replaces a name by a value that a
// second compiler object computes once. Exterior arrays are built on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "TextRules.h"
#include "TrackedText.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/NumberForms.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::Copy;
using quorvel::text::Insert;
using quorvel::text::IsGap;
using quorvel::text::IsNameChar;
using quorvel::text::kNoOrigin;
using quorvel::text::TextOf;
using quorvel::text::TTrackedText;
using quorvel::text::Upper;

constexpr std::size_t npos = std::string::npos;
constexpr char kRecursionPlaceholder[] = "TCmSYS_DefineFPName_TempFName";
constexpr char kRecursionPlaceholder2[] = "TCmSYS_DefineFPName_TempFName2";
constexpr char kArrayAddressPrefix[] = "TCmSYS_ArrayAddress_";

std::string Bracketed(const std::string& Text) {
  std::string out;
  out.reserve(Text.size() + 2);
  out += '(';
  out += Text;
  out += ')';
  return out;
}

std::string ParameterPlaceholder(std::size_t Index) {
  char text[48];
  std::snprintf(text, sizeof text, "TCmSYS_DefineFPName_%03zu", Index);
  return text;
}

// Whole-word search in texts that are both upper case already.
std::size_t FindWordUpper(const std::string& Text, const std::string& Word, std::size_t From) {
  if (Word.empty()) return npos;
  for (std::size_t p = Text.find(Word, From); p != npos; p = Text.find(Word, p + 1)) {
    const std::size_t after = p + Word.size();
    const bool wholeBefore = p == 0 || !IsNameChar(Text[p - 1]);
    const bool wholeAfter = after >= Text.size() || !IsNameChar(Text[after]);
    if (wholeBefore && wholeAfter) return p;
  }
  return npos;
}

// The longest text a definition may leave in place of Text.
std::size_t LengthBound(const std::string& Text) { return std::max(Text.size(), TCompile::kMaxDefinedText); }

std::size_t SkipGaps(const std::string& Text, std::size_t p) {
  while (p < Text.size() && IsGap(Text[p])) ++p;
  return p;
}

// The head of a function definition: NAME ( PARAM {, PARAM} ), with gaps
// allowed before each part and after the close. False when malformed.
bool ParseHead(const std::string& Head, std::string& Name, std::vector<std::string>& Parameters) {
  auto readName = [&](std::size_t& p, std::string& out) {
    p = SkipGaps(Head, p);
    if (p >= Head.size() || !quorvel::text::IsNameStart(Head[p])) return false;
    std::size_t end = p;
    while (end < Head.size() && IsNameChar(Head[end])) ++end;
    out = Head.substr(p, end - p);
    p = end;
    return true;
  };
  std::size_t p = 0;
  if (!readName(p, Name)) return false;
  p = SkipGaps(Head, p);
  if (p >= Head.size() || Head[p] != '(') return false;
  ++p;
  for (;;) {
    std::string parameter;
    if (!readName(p, parameter)) return false;
    Parameters.push_back(parameter);
    p = SkipGaps(Head, p);
    if (p < Head.size() && Head[p] == ',') {
      ++p;
      continue;
    }
    if (p < Head.size() && Head[p] == ')') break;
    return false;
  }
  return SkipGaps(Head, p + 1) == Head.size();
}

// The body of a function definition cut at its parameter placeholders:
// text parts (Argument -1) and the places of argument Argument.
struct TBodyPart {
  std::string Text;
  int Argument = -1;
};

std::vector<TBodyPart> SplitBody(const std::string& Body, std::size_t Count) {
  std::vector<std::string> placeholders;
  for (std::size_t i = 0; i < Count; ++i) placeholders.push_back(Upper(ParameterPlaceholder(i)));
  std::vector<TBodyPart> parts(1);
  for (std::size_t i = 0; i < Body.size();) {
    std::size_t end = i;
    while (end < Body.size() && IsNameChar(Body[end])) ++end;
    if (end == i) {
      parts.back().Text += Body[i++];
      continue;
    }
    const std::string word = Body.substr(i, end - i);
    int argument = -1;
    for (std::size_t k = 0; k < Count && argument < 0; ++k)
      if (word == placeholders[k]) argument = static_cast<int>(k);
    if (argument < 0) {
      parts.back().Text += word;
    } else {
      parts.push_back({std::string(), argument});
      parts.push_back({});
    }
    i = end;
  }
  return parts;
}

// Expands every call of Name with Count arguments in Text, which is upper
// case and free of placeholder names. The same text as expanding the calls
// one at a time and searching again from each call's own position: there,
// an argument is expanded inside each copy the body makes of it, and
// neither its calls nor the places where they start depend on the copy. So
// each argument is expanded where it stands, in one walk over the text.
// The brackets around an argument stand for the call's bracket or comma
// before it and after it; the rest a call writes for the first character of
// its name. False when the expansion would grow past LengthBound; CheckStop
// is called before each piece.
template <class TOutput>
bool ExpandCalls(TOutput& Out, const std::string& Text, const std::string& Name,
                 const std::vector<TBodyPart>& Body, std::size_t Count,
                 const std::function<void()>& CheckStop) {
  const std::size_t bound = LengthBound(Text);
  const quorvel::text::TBracketMap brackets = quorvel::text::MapBrackets(Text, Text.size());
  const std::vector<std::size_t>& close = brackets.Close;
  static const std::string kOpen = "(";
  static const std::string kClose = ")";
  struct TPiece {
    std::size_t First, Last;     // a part [First, Last) of Text to expand
    const std::string* Literal;  // or text written as it is,
    std::size_t StandsFor;       // in place of this position of Text
  };
  std::vector<TPiece> pending{{0, Text.size(), nullptr, kNoOrigin}};
  TOutput out;
  TextOf(out).reserve(Text.size());
  while (!pending.empty()) {
    if (TextOf(out).size() > bound) return false;
    CheckStop();
    const TPiece piece = pending.back();
    pending.pop_back();
    if (piece.Literal != nullptr) {
      Insert(out, *piece.Literal, piece.StandsFor);
      continue;
    }
    std::size_t from = piece.First;
    for (std::size_t p = FindWordUpper(Text, Name, from); p != npos && p + Name.size() <= piece.Last;
         p = FindWordUpper(Text, Name, from)) {
      const std::size_t bracket = SkipGaps(Text, p + Name.size());
      const bool isCall = bracket < piece.Last && Text[bracket] == '(' && close[bracket] != npos &&
                          brackets.Commas(bracket).size() == Count - 1;
      if (!isCall) {
        from = p + Name.size();
        continue;
      }
      std::vector<std::size_t> bounds{bracket};
      const auto inside = brackets.Commas(bracket);
      bounds.insert(bounds.end(), inside.begin(), inside.end());
      bounds.push_back(close[bracket]);
      Copy(out, Text, piece.First, p - piece.First);
      pending.push_back({close[bracket] + 1, piece.Last, nullptr, kNoOrigin});
      pending.push_back({0, 0, &kClose, p});
      for (auto part = Body.rbegin(); part != Body.rend(); ++part) {
        if (part->Argument < 0) {
          pending.push_back({0, 0, &part->Text, p});
          continue;
        }
        const auto k = static_cast<std::size_t>(part->Argument);
        pending.push_back({0, 0, &kClose, bounds[k + 1]});
        pending.push_back({bounds[k] + 1, bounds[k + 1], nullptr, kNoOrigin});
        pending.push_back({0, 0, &kOpen, bounds[k]});
      }
      pending.push_back({0, 0, &kOpen, p});
      from = npos;
      break;
    }
    if (from != npos) Copy(out, Text, piece.First, piece.Last - piece.First);
  }
  if (TextOf(out).size() > bound) return false;
  Out = std::move(out);
  return true;
}

// Whole-word replacement in Text, upper case like Word and Replacement; each
// replacement stands for the first character of the word it replaces. False
// when the result would grow past LengthBound, Out unchanged.
template <class TOutput>
bool ReplaceWordUpper(TOutput& Out, const std::string& Text, const std::string& Word,
                      const std::string& Replacement) {
  const std::size_t bound = LengthBound(Text);
  TOutput out;
  TextOf(out).reserve(Text.size());
  std::size_t from = 0;
  for (std::size_t p = FindWordUpper(Text, Word, 0); p != npos; p = FindWordUpper(Text, Word, from)) {
    Copy(out, Text, from, p - from);
    Insert(out, Replacement, p);
    from = p + Word.size();
    if (TextOf(out).size() > bound) return false;
  }
  Copy(out, Text, from, npos);
  if (TextOf(out).size() > bound) return false;
  Out = std::move(out);
  return true;
}

}  // namespace

bool TCompile::WordOfKey(const std::string& Key, std::string& Word) {
  const std::size_t first = SkipGaps(Key, 0);
  const std::size_t last = ScanIdentifier(Key, first);
  if (last == npos || SkipGaps(Key, last + 1) != Key.size()) return false;
  Word = Upper(Key.substr(first, last - first + 1));
  return true;
}

// Key is one name, gaps around it allowed. The whole text comes back upper
// case; the replacement is never searched again. A result that would grow
// past LengthBound is refused, Text unchanged.
bool TCompile::ReplaceWord(std::string& Text, const std::string& Key, const std::string& Replacement) {
  std::string word;
  return WordOfKey(Key, word) && ReplaceWordUpper(Text, Upper(Text), word, Upper(Replacement));
}

bool TCompile::ReplaceWordInText(const std::string& Key, const std::string& Replacement) {
  std::string word;
  if (!WordOfKey(Key, word)) return false;
  std::string upper = Upper(FExeText);
  if (FindWordUpper(upper, word, 0) == npos) {
    AdoptUnchangedText(std::move(upper));
    return true;
  }
  TTrackedText out;
  if (!ReplaceWordUpper(out, upper, word, Upper(Replacement))) return false;
  AdoptRewrittenText(out);
  return true;
}

// The text rewritten to itself, upper case: every character keeps its
// origin, as AdoptRewrittenText would keep it.
void TCompile::AdoptUnchangedText(std::string UpperText) {
  if (TextOrigins.empty()) TextOrigins = quorvel::text::OwnPositions(UpperText.size());
  FExeText = std::move(UpperText);
}

void TCompile::AdoptRewrittenText(TTrackedText& Rewritten) {
  if (!TextOrigins.empty())
    for (std::size_t& origin : Rewritten.Origins)
      if (origin != kNoOrigin) origin = TextOrigins[origin];
  FExeText = std::move(Rewritten.Text);
  TextOrigins = std::move(Rewritten.Origins);
}

// A call of a defined function at NamePos: gaps, then '(' with a matching
// ')' and exactly Count - 1 commas directly inside. Positions receives the
// '(' , each comma and the ')'.
bool TCompile::ParseCallArguments(const std::string& Text, std::size_t NamePos, std::size_t NameLength,
                                  std::size_t Count, std::vector<std::size_t>& Positions) {
  Positions.clear();
  const std::size_t open = SkipGaps(Text, NamePos + NameLength);
  if (open >= Text.size() || Text[open] != '(') return false;
  Positions.push_back(open);
  long depth = 0;
  for (std::size_t i = open + 1; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '(') ++depth;
    if (c == ',' && depth == 0) Positions.push_back(i);
    if (c == ')' && depth-- == 0) {
      Positions.push_back(i);
      return Positions.size() == Count + 1;
    }
  }
  return false;
}

bool TCompile::Define(const std::string& Key, const std::string& Value) {
  if (RndSeed == nullptr) return false;  // an object without its low block compiles nothing
  try {
    CheckStopRequest();
    if (Key.find_first_of("()") == npos) return ReplaceWordInText(Key, Bracketed(Value));
    if (Key.empty()) return false;
    std::string text = Upper(FExeText);
    std::string name;
    std::vector<std::string> parameters;
    if (!ParseHead(Upper(Key), name, parameters)) return false;
    const std::set<std::string> distinct(parameters.begin(), parameters.end());
    if (distinct.size() != parameters.size() || distinct.count(name) != 0) return false;

    // The body's own calls become the placeholder, so they are not expanded
    // again; each parameter becomes its numbered placeholder.
    const std::string recursion =
        quorvel::text::SameName(name, kRecursionPlaceholder) ? kRecursionPlaceholder2 : kRecursionPlaceholder;
    const bool namesPlaceholders = text.find("TCMSYS_DEFINEFPNAME_") != npos;
    if (!namesPlaceholders && FindWordUpper(text, name, 0) == npos) {
      // Nothing to expand, so the body is not even prepared: the text only
      // comes back upper case. (Binding an array defines a function on every
      // worksheet line, most of which never call it.)
      AdoptUnchangedText(std::move(text));
      return true;
    }
    std::string body = Upper(Value);
    if (!ReplaceWord(body, name, recursion)) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i)
      if (!ReplaceWord(body, parameters[i], ParameterPlaceholder(i))) return false;

    const std::size_t bound = LengthBound(text);
    TTrackedText expanded;
    if (!namesPlaceholders) {
      if (!ExpandCalls(expanded, text, name, SplitBody(body, parameters.size()), parameters.size(),
                       [this] { CheckStopRequest(); }))
        return false;
    } else {
      // The text names placeholders itself, so arguments are substituted one
      // call at a time, as written, where those names may take part.
      std::vector<std::size_t> at;
      std::size_t from = 0;
      for (std::size_t p = FindWordUpper(text, name, 0); p != npos; p = FindWordUpper(text, name, from)) {
        CheckStopRequest();
        if (!ParseCallArguments(text, p, name.size(), parameters.size(), at)) {
          from = p + name.size();
          continue;
        }
        std::string expansion = body;
        for (std::size_t i = 0; i < parameters.size(); ++i)
          if (!ReplaceWord(expansion, ParameterPlaceholder(i),
                           Bracketed(text.substr(at[i] + 1, at[i + 1] - at[i] - 1))))
            return false;
        text.replace(p, at.back() - p + 1, Bracketed(expansion));
        if (text.size() > bound) return false;
        from = p;  // the calls inside the arguments, now inside the body, come next
      }
      // Substituted as written, the text keeps no track of where it came from.
      expanded.Origins.assign(text.size(), kNoOrigin);
      expanded.Text = std::move(text);
    }
    TTrackedText restored;
    if (!ReplaceWordUpper(restored, expanded.Text, Upper(recursion), name)) return false;
    quorvel::text::Advance(expanded, restored);
    AdoptRewrittenText(expanded);
    return true;
  } catch (...) {
    return false;
  }
}

// The value is computed by a second compiler object and written in the
// general number form with '.' as the separator. A value that uses any
// non-constant name (E included), fails to compile or faults while running
// is refused, and so is an infinite or undefined one: its text ("INF") would
// read back as a parameter worth 0.
bool TCompile::DefineConst(const std::string& Key, const std::string& Value) {
  if (RndSeed == nullptr) return false;
  try {
    TCompile constant;
    constant.SetStopRequest(StopRequest);
    if (!constant.SetText(Value, "", true) || constant.GetErrorCode() != 0) return false;
    if (constant.IfHaveUnDefineParameter() || constant.GetValue == nullptr) return false;
    const quorvel::TGuardedResult run = quorvel::GuardedRun(constant);
    if (!run.Ok() || !std::isfinite(static_cast<double>(run.Value))) return false;
    return ReplaceWordInText(Key, Bracketed(quorvel::FormatGeneral(run.Value, '.')));
  } catch (...) {
    return false;
  }
}

// A text that names neither the array nor its address, nor a parameter
// placeholder, comes out of the binding only upper case: its Define finds no
// call to expand and its address no word to replace. Most worksheet lines are
// such a text, so that outcome is reached here without building either
// definition. False, with nothing changed, when the binding has to run; a
// name that is not one plain word (or that its own parameter shares) always
// takes that way, where it is refused.
bool TCompile::ArrayUnused(const std::string& ArrayPName, const std::string& AddressName) {
  if (RndSeed == nullptr || ArrayPName.empty() || !quorvel::text::IsNameStart(ArrayPName[0]) ||
      !std::all_of(ArrayPName.begin(), ArrayPName.end(), IsNameChar) ||
      quorvel::text::SameName(ArrayPName, "INDEX"))
    return false;
  CheckStopRequest();
  std::string upper = Upper(FExeText);
  if (upper.find("TCMSYS_DEFINEFPNAME_") != npos || FindWordUpper(upper, Upper(ArrayPName), 0) != npos ||
      FindWordUpper(upper, Upper(AddressName), 0) != npos)
    return false;
  AdoptUnchangedText(std::move(upper));
  return true;
}

// Name(i) reads the double at Address + 8 * Round(i). The routine computes
// that address in a signed 32-bit integer, so an array it cannot reach (or
// no array) is refused before the text is touched.
bool TCompile::SetExteriorArrayParameter(const std::string& ArrayPName, PTCmxFloat ArrayPAddress) {
  try {
    if (ArrayPAddress == nullptr || !quorvel::lowmem::IsAddressable(ArrayPAddress, sizeof(TCmxFloat)))
      return false;
    const std::string addressName = kArrayAddressPrefix + ArrayPName;
    if (ArrayUnused(ArrayPName, addressName)) return true;
    const std::string body = "TCmSYS_Fld_Value(Round(Index)*08+" + addressName + ")";
    if (!Define(ArrayPName + "(Index)", body)) return false;
    // The address is a whole number below 2^31, so its text is what DefineConst
    // would compute and write, without compiling and running a second object.
    const auto address = static_cast<long double>(reinterpret_cast<std::uintptr_t>(ArrayPAddress));
    return ReplaceWordInText(addressName, Bracketed(quorvel::FormatGeneral(address, '.')));
  } catch (...) {
    return false;
  }
}
