// The If and integral stages: forms that are not plain calls are rewritten,
// as text, into chains of system functions that are.
//
//   IF(c,a,b)       -> TCmSYS_IF_1(TCmSYS_IF_0(a,b),c)
//                      ((c)TCmSYS_IF_THEN(a)TCmSYS_IF_ELSE(b)) when IF
//                      short-circuits (EnabledShortCircuitIf)
//   FF(a,b,x,[n,]f) -> ((a)TCmSYS_FF_0_D(b)TCmSYS_FF_1_D(n)TCmSYS_FF_2_D((f')))
//
// D is the integral's nesting depth as four digits; f' is the integrand with
// x renamed to the depth's variable TCMSYS_CONST_FF_X_<depth> and its own
// integrals rewritten one level deeper. n defaults to 1000 steps.
#include <vector>

#include "IntegralNames.h"
#include "TextRules.h"
#include "TrackedText.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::Copy;
using quorvel::text::Insert;
using quorvel::text::IsNameChar;
using quorvel::text::kNoOrigin;
using quorvel::text::Put;
using quorvel::text::TextOf;

constexpr std::size_t npos = std::string::npos;

// The end of the text for every scanner: its first '#', or its length.
std::size_t TextEnd(const std::string& Text) { return std::min(Text.find('#'), Text.size()); }

std::string Between(const std::string& Text, std::size_t Left, std::size_t Right) {
  return Text.substr(Left + 1, Right - Left - 1);
}

// Whether Text holds Name at Pos, letter case ignored.
bool SameNameAt(const std::string& Text, std::size_t Pos, const std::string& Name) {
  for (std::size_t k = 0; k < Name.size(); ++k)
    if (quorvel::text::UpperChar(Text[Pos + k]) != quorvel::text::UpperChar(Name[k])) return false;
  return true;
}

// One integral's rename of its variable (as the integrals around it left
// the name) to its depth's name, linked to the rename of the integral around
// it (-1: none). The renames in force in an integrand are its chain, applied
// from the outermost integral in.
struct TRename {
  int Outer;
  std::string Variable;
  std::string Name;
};

// The chain of renames ending at Innermost, outermost first.
std::vector<int> RenameChain(const std::vector<TRename>& Renames, int Innermost) {
  std::vector<int> chain;
  for (int k = Innermost; k >= 0; k = Renames[static_cast<std::size_t>(k)].Outer) chain.push_back(k);
  return {chain.rbegin(), chain.rend()};
}

// The name the chain writes for Text[First, Last), or nullptr when it keeps
// the identifier as it stands.
const std::string* Renamed(const std::vector<TRename>& Renames, const std::vector<int>& Chain,
                           const std::string& Text, std::size_t First, std::size_t Last) {
  const std::string* current = nullptr;
  for (int k : Chain) {
    const TRename& rename = Renames[static_cast<std::size_t>(k)];
    const bool same = current != nullptr ? quorvel::text::SameName(*current, rename.Variable)
                                         : Last - First == rename.Variable.size() &&
                                               SameNameAt(Text, First, rename.Variable);
    if (same) current = &rename.Name;
  }
  return current;
}

bool IsIfNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool IsIfGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first "IF" in [First, Last) that starts a name and is followed by a gap
// or '('. Its neighbours are read in Input itself: a part's first character
// follows '(' or ',' or ')' both there and in the rewritten text, and its last
// is followed by ',' or ')' (or the end) in both.
std::size_t FindIfForm(const std::string& Input, std::size_t First, std::size_t Last) {
  for (std::size_t at = Input.find("IF", First); at != npos && at + 1 < Last; at = Input.find("IF", at + 2)) {
    const bool startsName = at == 0 || !IsIfNameChar(Input[at - 1]);
    const std::size_t after = at + 2;
    const bool followed = after < Input.size() && (IsIfGap(Input[after]) || Input[after] == '(');
    if (startsName && followed) return at;
  }
  return npos;
}

}  // namespace

// An integral starts with a name "FF" in either case.
bool quorvel::text::MayHoldIntegral(const std::string& Text) {
  const std::size_t end = TextEnd(Text);
  for (std::size_t i = 0; i + 1 < end; ++i)
    if ((Text[i] == 'F' || Text[i] == 'f') && (Text[i + 1] == 'F' || Text[i + 1] == 'f')) return true;
  return false;
}

bool quorvel::text::MayHoldIfForm(const std::string& Text) {
  return FindIfForm(Text, 0, TextEnd(Text)) != npos;
}

// The text as rewriting the first integral at a time would leave it: its
// integrand renamed and rewritten one level deeper, then the search resumed
// at the start of what was written. Every part of a form moves whole, so a
// part is rewritten where it stands, once: its depth and the renames of the
// integrals that hold it, composed into one map, travel with it. The
// brackets and names written around the parts stand for the form's "FF",
// commas and ')'; a renamed variable stands for the name it replaces.
template <class TOutput>
bool TCompile::TranslateIntegral(TOutput& Output, const std::string& Input) {
  const std::size_t end = TextEnd(Input);
  const quorvel::text::TBracketMap brackets = quorvel::text::MapBrackets(Input, end);
  std::vector<TRename> renames;
  struct TPiece {
    std::size_t First, Last;  // a part [First, Last) of Input to rewrite
    int Depth, Renames;       // its nesting depth and innermost rename (-1: none)
    std::string Literal;      // or, when First == Last, text written as it is,
    std::size_t StandsFor;    // in place of this position of Input
  };
  std::vector<TPiece> pending{{0, end, T_SYS_FF_ConstN, -1, std::string(), kNoOrigin}};
  TOutput out;
  TextOf(out).reserve(Input.size() * 2);
  while (!pending.empty()) {
    TPiece piece = std::move(pending.back());
    pending.pop_back();
    if (piece.First == piece.Last) {
      Insert(out, piece.Literal, piece.StandsFor);
      continue;
    }
    const std::vector<int> chain = RenameChain(renames, piece.Renames);
    std::size_t i = piece.First;
    while (i < piece.Last) {
      if (!quorvel::text::IsNameStart(Input[i])) {
        Put(out, Input[i], i);
        ++i;
        continue;
      }
      std::size_t e = i;
      while (e < piece.Last && IsNameChar(Input[e])) ++e;
      const std::string* renamed = Renamed(renames, chain, Input, i, e);
      const bool integral = renamed == nullptr && e - i == 2 && SameNameAt(Input, i, "FF") &&
                            e < piece.Last && Input[e] == '(' && (i == 0 || !IsNameChar(Input[i - 1]));
      if (!integral) {
        if (renamed != nullptr)
          Insert(out, *renamed, i);
        else
          Copy(out, Input, i, e - i);
        i = e;
        continue;
      }
      const std::size_t open = e;
      const std::size_t close = brackets.Close[open];
      const std::span<const std::size_t> commas = brackets.Commas(open);
      // Deeper integrals would have no working storage; the bound also bounds
      // the rename chains that travel with integrands.
      if (piece.Depth >= quorvel::integral::kLevels || close == npos || commas.size() < 3) {
        FailAt(kErrorIntegralFormat, kInputIntegral, i);
        return false;
      }
      const std::size_t c1 = commas[0], c2 = commas[1], c3 = commas[2];
      const std::size_t c4 = commas.size() > 3 ? commas[3] : npos;
      const std::string variable = Between(Input, c2, c3);
      const std::size_t nameEnd = variable.empty() ? npos : ScanIdentifier(variable, 0);
      if (nameEnd == npos || nameEnd != variable.size() - 1) {
        // Found where the variable stops being one name.
        FailAt(kErrorIntegralFormat, kInputIntegral, nameEnd == npos ? c2 + 1 : c2 + 2 + nameEnd);
        return false;
      }
      const std::string* outerName = Renamed(renames, chain, variable, 0, variable.size());
      renames.push_back({piece.Renames, outerName != nullptr ? *outerName : variable,
                         quorvel::integral::VariableName(piece.Depth)});
      const int inner = static_cast<int>(renames.size() - 1);
      // ")", a part's name, and the brackets of the operand that follows it.
      auto partName = [&](int part, const char* opening) {
        std::string name(1, ')');
        name += quorvel::integral::PartName(part, piece.Depth);
        return name + opening;
      };
      const std::size_t integrand = (c4 == npos ? c3 : c4) + 1;
      auto text = [](std::string t, std::size_t standsFor) {
        return TPiece{0, 0, 0, -1, std::move(t), standsFor};
      };
      auto part = [&](std::size_t first, std::size_t last, int depth, int innermost) {
        // An empty part is written as nothing; First == Last marks literals.
        return first < last ? TPiece{first, last, depth, innermost, std::string(), kNoOrigin}
                            : text(std::string(), kNoOrigin);
      };
      pending.push_back(part(close + 1, piece.Last, piece.Depth, piece.Renames));
      pending.push_back(text(")))", close));
      pending.push_back(part(integrand, close, piece.Depth + 1, inner));
      pending.push_back(text(partName(2, "(("), integrand - 1));
      pending.push_back(c4 == npos ? text("1000", kNoOrigin) : part(c3 + 1, c4, piece.Depth, piece.Renames));
      pending.push_back(text(partName(1, "("), c2));
      pending.push_back(part(c1 + 1, c2, piece.Depth, piece.Renames));
      pending.push_back(text(partName(0, "("), c1));
      pending.push_back(part(open + 1, c1, piece.Depth, piece.Renames));
      pending.push_back(text("((", i));
      break;
    }
  }
  Copy(out, Input, end, npos);
  Output = std::move(out);
  return true;
}

// The first IF form from the search position is rewritten and the search
// resumes at its start, so nested forms are rewritten after the form that
// holds them. Every form moves its three parts whole, and whether a part
// holds a form, and where that form's brackets and commas are, does not
// depend on where the part moves; so the same text is written here in one
// walk, parts queued in their new order and each scanned once. The names
// written stand for the "IF"; the ')' after the branches for the form's
// ')'; the ',' and the ')' after the condition for the comma that ended it.
template <class TOutput>
bool TCompile::TranslateIf(TOutput& Output, const std::string& Input) {
  const std::size_t end = TextEnd(Input);
  const quorvel::text::TBracketMap brackets = quorvel::text::MapBrackets(Input, end);
  struct TPiece {
    std::size_t First, Last;  // a part [First, Last) of Input to rewrite
    const char* Literal;      // or text written as it is,
    std::size_t StandsFor;    // in place of this position of Input
  };
  std::vector<TPiece> pending{{0, end, nullptr, kNoOrigin}};
  TOutput out;
  TextOf(out).reserve(Input.size() + Input.size() / 2);
  while (!pending.empty()) {
    const TPiece piece = pending.back();
    pending.pop_back();
    if (piece.Literal != nullptr) {
      Insert(out, piece.Literal, piece.StandsFor);
      continue;
    }
    const std::size_t at = FindIfForm(Input, piece.First, piece.Last);
    if (at == npos) {
      Copy(out, Input, piece.First, piece.Last - piece.First);
      continue;
    }
    std::size_t open = at + 2;
    while (open < end && IsIfGap(Input[open])) ++open;
    const bool hasBracket = open < end && Input[open] == '(';
    const std::size_t close = hasBracket ? brackets.Close[open] : npos;
    if (close == npos || brackets.Commas(open).size() < 2) {
      FailAt(kErrorIfFormat, kInputIf, at);
      return false;
    }
    const std::size_t c1 = brackets.Commas(open)[0];
    Copy(out, Input, piece.First, at - piece.First);
    pending.push_back({close + 1, piece.Last, nullptr, kNoOrigin});
    // Condition first, each branch after the name that guards it. A form
    // with more than three parts keeps the eager rewriting, which refuses it
    // as it always has.
    if (FEnabledShortCircuitIf && brackets.Commas(open).size() == 2) {
      const std::size_t c2 = brackets.Commas(open)[1];
      pending.push_back({0, 0, "))", close});
      pending.push_back({c2 + 1, close, nullptr, kNoOrigin});
      pending.push_back({0, 0, ")TCmSYS_IF_ELSE(", c2});
      pending.push_back({c1 + 1, c2, nullptr, kNoOrigin});
      pending.push_back({0, 0, ")TCmSYS_IF_THEN(", c1});
      pending.push_back({open + 1, c1, nullptr, kNoOrigin});
      pending.push_back({0, 0, "((", at});
      continue;
    }
    pending.push_back({0, 0, ")", c1});
    pending.push_back({open + 1, c1, nullptr, kNoOrigin});
    pending.push_back({0, 0, ",", c1});
    pending.push_back({0, 0, ")", close});
    pending.push_back({c1 + 1, close, nullptr, kNoOrigin});
    pending.push_back({0, 0, "TCmSYS_IF_1(TCmSYS_IF_0(", at});
  }
  Copy(out, Input, end, npos);
  Output = std::move(out);
  return true;
}

template bool TCompile::TranslateIntegral(std::string&, const std::string&);
template bool TCompile::TranslateIntegral(quorvel::text::TTrackedText&, const std::string&);
template bool TCompile::TranslateIf(std::string&, const std::string&);
template bool TCompile::TranslateIf(quorvel::text::TTrackedText&, const std::string&);
