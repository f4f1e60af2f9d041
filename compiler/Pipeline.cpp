// The compile pipeline: the stages that turn the stored text into a
// published routine, in their order.
//
//   Compile
//     BeginRoutine              code buffer at 0, the two register set-ups
//     PrepareExeText            front end, on a copy of the text:
//       NormaliseText             brackets, case, notes, MOD, **, spaces, signs
//       TranslateIntegral         FF(a,b,x,[n,]f) -> TCmSYS_FF_k_<level> chain
//       TranslateIf               IF(c,a,b) -> TCmSYS_IF_1(TCmSYS_IF_0(a,b),c)
//       TranslateArgumentLists    N(a,b) -> ((a)N(b))
//       TranslateToTokens         "&NAME" and "@NAME" tokens; operands registered
//     CompileTokenStream        code generator: the walk, "ret", fixups, GetValue
//
// A stage that fails leaves its number in ErrorCode, and where it found it in
// ErrorSite, and no later stage runs. A stop request (SetStopRequest) is
// checked before each stage and within the long ones; it ends the compile as
// an internal failure. Each front-end stage ends its text at the first '#'
// and carries the '#' runs behind it along, so every stage gets a run of its
// own.
//
// A failed compile then places its error: the stages before the one that
// found it run again over a tracked text (TrackedText.h), which leads the
// position found back to a character of the text given to SetText.
#include <climits>

#include "TextRules.h"
#include "TrackedText.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::text::Advance;
using quorvel::text::TTrackedText;

const std::string kIntegralSentinel(8, '#');
const std::string kSentinel(7, '#');

void AppendSentinel(std::string& Text, const std::string& Sentinel) { Text += Sentinel; }
void AppendSentinel(TTrackedText& Text, const std::string& Sentinel) {
  quorvel::text::Insert(Text, Sentinel, quorvel::text::kNoOrigin);
}

// The position of the token that the driver's error site At stands for:
// the token that begins at At, or, for the end of the stream, the last token.
std::size_t TokenOrdinal(const std::string& Stream, std::size_t At) {
  std::size_t ordinal = 0;
  for (std::size_t i = 0; i < At && i < Stream.size(); ++i)
    if (Stream[i] == '&' || Stream[i] == '@') ++ordinal;
  const bool end = At < Stream.size() && Stream[At] == '#';
  return end ? ordinal - 1 : ordinal;  // npos when no token precedes the end
}

// The position in Tokens, a tracked token stream, of its token Ordinal.
std::size_t TokenStart(const std::string& Tokens, std::size_t Ordinal) {
  for (std::size_t i = 0; i < Tokens.size() && Tokens[i] != '#'; ++i)
    if ((Tokens[i] == '&' || Tokens[i] == '@') && Ordinal-- == 0) return i;
  return std::string::npos;
}

}  // namespace

template <class TText>
bool TCompile::RunFrontEnd(TText& Text, TErrorInput Stop) {
  // The rewriting stages in their order, each with the text it reads.
  // A stage that could not change the text is skipped (Applies).
  struct TStage {
    TErrorInput Input;
    const std::string& Sentinel;
    bool (TCompile::*Run)(TText&, const std::string&);
    bool (*Applies)(const std::string&);
  };
  const TStage stages[] = {
      {kInputIntegral, kIntegralSentinel, &TCompile::TranslateIntegral<TText>,
       quorvel::text::MayHoldIntegral},
      {kInputIf, kSentinel, &TCompile::TranslateIf<TText>, quorvel::text::MayHoldIfForm},
      {kInputArgumentLists, kSentinel, &TCompile::TranslateArgumentLists<TText>,
       quorvel::text::MayHoldArgumentList},
      {kInputTokens, kSentinel, &TCompile::TranslateToTokens<TText>, nullptr},
  };
  if (!NormaliseText(Text)) return false;
  TText next;
  for (const TStage& stage : stages) {
    if (Stop == stage.Input) return true;
    AppendSentinel(Text, stage.Sentinel);
    CheckStopRequest();
    if (ErrorCode == 0 && stage.Applies != nullptr && !stage.Applies(quorvel::text::TextOf(Text))) continue;
    (this->*stage.Run)(next, quorvel::text::TextOf(Text));
    if (ErrorCode != 0) return false;
    Advance(Text, next);
  }
  CheckStopRequest();
  return true;
}

bool TCompile::PrepareExeText(std::string& Text) {
  if (RndSeed == nullptr) {  // the object has no scratch memory to compile for
    ErrorCode = kErrorUnknown;
    return false;
  }
  try {
    std::string text = Text;
    if (!RunFrontEnd(text, kInputNone)) return false;
    Text = quorvel::text::Upper(text) + kSentinel;
    return true;
  } catch (...) {
    return false;
  }
}

bool TCompile::Compile() {
  ErrorSite = TErrorSite();
  const int errorBefore = ErrorCode;
  std::string stream;
  try {
    BeginRoutine();
    stream = FExeText;
    if (PrepareExeText(stream) && CompileTokenStream(stream)) return true;
  } catch (...) {
  }
  // Nothing is published; the window looks only at the number.
  SetFirstError(kErrorUnknown);
  // The stream names the literals it registered, which a tracked run does
  // not; the tokens themselves correspond one to one, so the site becomes
  // the number of its token.
  if (ErrorSite.Input == kInputStream) ErrorSite.At = TokenOrdinal(stream, ErrorSite.At);
  // A compile that fails with the number it began with found nothing new.
  if (ErrorSite.Input != kInputNone || ErrorCode != errorBefore) PlaceError();
  return false;
}

std::size_t TCompile::LocateErrorSite() {
  const TErrorSite site = ErrorSite;
  if (site.Input == kInputText) return site.At;
  TTrackedText text = quorvel::text::TrackedFrom(FExeText);
  bool ran = false;
  if (site.Input == kInputWithoutNotes) {
    quorvel::text::TextOf(text) = quorvel::text::Upper(FExeText);
    if (FEnabledNote) RemoveNotes(text);
    ran = true;
  } else if (site.Input != kInputNone) {
    // The stages before the site's ran without a fault in the compile and do
    // so again; a tracked run changes nothing else in the object.
    const int error = ErrorCode;
    ErrorCode = kErrorNone;
    ran = RunFrontEnd(text, site.Input) && ErrorCode == kErrorNone;
    ErrorCode = error;
    ErrorSite = site;
  }
  if (!ran) return std::string::npos;
  const std::size_t at = site.Input == kInputStream ? TokenStart(text.Text, site.At) : site.At;
  return at < text.Origins.size() ? text.Origins[at] : std::string::npos;
}

void TCompile::PlaceError() {
  ErrorPosition = -1;
  try {
    std::size_t at = LocateErrorSite();
    if (at != std::string::npos && !TextOrigins.empty())
      at = at < TextOrigins.size() ? TextOrigins[at] : std::string::npos;
    if (at != std::string::npos && at <= INT_MAX) ErrorPosition = static_cast<int>(at);
  } catch (...) {
  }
}
