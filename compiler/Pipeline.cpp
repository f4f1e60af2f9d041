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
// A stage that fails leaves its number in ErrorCode and no later stage runs.
// A stop request (SetStopRequest) is checked before each stage and within
// the long ones; it ends the compile as an internal failure.
// Each front-end stage ends its text at the first '#' and carries the '#'
// runs behind it along, so every stage gets a run of its own.
#include "TextRules.h"
#include "quorvel/TCompile.h"

namespace {

const std::string kIntegralSentinel(8, '#');
const std::string kSentinel(7, '#');

}  // namespace

bool TCompile::PrepareExeText(std::string& Text) {
  if (RndSeed == nullptr) {  // the object has no scratch memory to compile for
    ErrorCode = kErrorUnknown;
    return false;
  }
  try {
    std::string text = Text;
    if (!NormaliseText(text)) return false;
    std::string stage;
    text += kIntegralSentinel;
    CheckStopRequest();
    TranslateIntegral(stage, text);
    if (ErrorCode != 0) return false;
    stage += kSentinel;
    CheckStopRequest();
    TranslateIf(text, stage);
    if (ErrorCode != 0) return false;
    text += kSentinel;
    CheckStopRequest();
    TranslateArgumentLists(stage, text);
    if (ErrorCode != 0) return false;
    stage += kSentinel;
    CheckStopRequest();
    TranslateToTokens(text, stage);
    if (ErrorCode != 0) return false;
    CheckStopRequest();
    Text = quorvel::text::Upper(text) + kSentinel;
    return true;
  } catch (...) {
    return false;
  }
}

bool TCompile::Compile() {
  try {
    BeginRoutine();
    std::string stream = FExeText;
    if (!PrepareExeText(stream) || !CompileTokenStream(stream)) {
      // Nothing is published; the window looks only at the number.
      SetFirstError(kErrorUnknown);
      return false;
    }
    return true;
  } catch (...) {
    SetFirstError(kErrorUnknown);
    return false;
  }
}
