// The compile driver: one left-to-right walk over the token stream, an
// operator-precedence parse with one stack of waiting function tokens.
// Operands are loaded the moment they are read; a function token waits until
// the priority relation says its operands are complete.
#include <array>
#include <cstdint>
#include <new>
#include <string_view>

#include "FunctionTable.h"
#include "IntegralNames.h"
#include "TextRules.h"
#include "codegen/InstructionTexts.h"

namespace {

// Token classes of the walk: a function token's class is the priority class
// of its row in the function table; these are the driver's own.
enum TTokenClass : int {
  kCloseBracket = kOneOperand + 1,  // "@)"
  kEnd,                             // "@#"
  kOperand,                         // "&..."
  kNone,                            // empty: before the first token
};

bool IsBinary(int Class) { return Class <= kLogicPower; }

// The relation between the token on top of the stack (rows) and the
// incoming one (columns): 1 apply the top, -1 push, 0 the two close each
// other, -2 a bracket error. Integral tokens on the stack count as additive.
constexpr int kRows = 5, kColumns = 8;
enum TRow : int { kRowComparison, kRowAdditive, kRowMultiplicative, kRowLogicPower, kRowEnd };
// Columns: ")", "#", comparison, add/sub, integral, multiplicative, logic/power, bracket-like.
constexpr int PriorityTable[kRows][kColumns] = {
    /* comparison     */ {1, 1, -1, -1, -1, -1, -1, -1},
    /* additive       */ {1, 1, 1, 1, 1, -1, -1, -1},
    /* multiplicative */ {1, 1, 1, 1, -1, 1, -1, -1},
    /* logic, power   */ {1, 1, 1, 1, -1, 1, 1, -1},
    /* "@#"           */ {-2, 0, -1, -1, -1, -1, -1, -1},
};
constexpr int BracketLikeRow[kColumns] = {0, -2, -1, -1, -1, -1, -1, -1};

int ColumnOf(int Class) {
  switch (Class) {
    case kCloseBracket:
      return 0;
    case kEnd:
      return 1;
    case kComparison:
      return 2;
    case kAdditive:
      return 3;
    case kIntegral:
      return 4;
    case kMultiplicative:
      return 5;
    case kLogicPower:
      return 6;
    default:
      return 7;
  }
}

// Kinds of pending values: a plain value, or the unfinished results of the
// pseudo-functions that only their partner may take (with the integral's
// level above the two kind bits).
enum TValueKind : int { kPlainValue = 0, kIfPair = 1, kIntegralLimits = 2, kIntegralHeader = 3 };
int KindAtLevel(TValueKind Kind, int Level) { return Kind | (Level << 2); }
// The condition and then-branch of a short-circuit conditional.
const int kShortIfThen = KindAtLevel(kIfPair, 1);
// The error of a pending value that only its partner may take.
TCompile::TError UnfinishedPartError(int Kind) {
  return (Kind & 3) == kIfPair ? TCompile::kErrorIfFormat : TCompile::kErrorIntegralFormat;
}

constexpr std::size_t kStackReserve = 64;

// What a character of the token stream is to FindTokenEnd, looked up rather
// than tested: the scan runs over every character of every token.
enum TStreamCharKind : std::uint8_t { kForeign, kNameChar, kTokenStart };
constexpr std::array<std::uint8_t, 256> MakeStreamCharKinds() {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = kNameChar;
  for (int c = 'a'; c <= 'z'; ++c) kinds[c] = kNameChar;
  for (int c = '0'; c <= '9'; ++c) kinds[c] = kNameChar;
  kinds['('] = kinds[')'] = kinds['_'] = kNameChar;
  kinds['#'] = kinds['&'] = kinds['@'] = kTokenStart;
  return kinds;
}
constexpr std::array<std::uint8_t, 256> kStreamCharKinds = MakeStreamCharKinds();

int PriorityOfClasses(int Top, int Incoming) {
  const int column = ColumnOf(Incoming);
  switch (Top) {
    case kComparison:
      return PriorityTable[kRowComparison][column];
    case kAdditive:
    case kIntegral:
      return PriorityTable[kRowAdditive][column];
    case kMultiplicative:
      return PriorityTable[kRowMultiplicative][column];
    case kLogicPower:
      return PriorityTable[kRowLogicPower][column];
    case kEnd:
      return PriorityTable[kRowEnd][column];
    case kCloseBracket:
      return -2;  // never pushed
    default:
      return BracketLikeRow[column];
  }
}

}  // namespace

// A function token not in the table (none comes from the front end) is
// taken for a one-operand function.
int TCompile::ClassOfToken(const std::string& Token, const TBuiltIn** Row) {
  if (Row != nullptr) *Row = nullptr;
  if (Token.empty()) return kNone;
  if (Token[0] == '&') return kOperand;
  // Tokens from the front end are upper case already: one pass, no allocation.
  char buffer[64];
  std::string spill;
  const std::string_view upper = quorvel::text::UpperKey("", Token, buffer, spill);
  if (upper == "@)") return kCloseBracket;
  if (upper == "@#") return kEnd;
  const TBuiltIn* function = FindBuiltIn(upper);
  if (Row != nullptr) *Row = function;
  return function == nullptr ? kOneOperand : function->Class;
}

// Rejects (kErrorSyntax) a token that may not follow the previous one. After a
// function token (binary or bracket-like) an operand or an opening token must
// come; in particular every binary function needs a left operand, which one
// at the start, after "@AND"/"@OR"/"@XOR" or after "(" would lack: its code
// would read the 8 bytes below the operand stack.
void TCompile::CheckTokenOrder(int PreviousClass, int CurrentClass, std::size_t At) {
  const int p = PreviousClass, c = CurrentClass;
  bool refused = false;
  if (p == kOperand || p == kCloseBracket) {
    refused = !IsBinary(c) && c != kCloseBracket && c != kEnd;
  } else if (p == kNone || p == kEnd) {
    refused = c == kCloseBracket || IsBinary(c);
  } else {
    refused = IsBinary(c) || c == kCloseBracket || c == kEnd;
  }
  if (refused) FailAt(kErrorSyntax, kInputStream, At);
}

// Refuses a function whose operands are missing or are unfinished parts of a
// conditional or an integral that belong to another function: "TCmSYS_IF_1",
// "TCmSYS_FF_1" and "TCmSYS_FF_2" read and pop what their partners left on
// the operand and machine stacks, so they may only meet those partners.
// kErrorIfFormat for the conditional, kErrorIntegralFormat for the integral,
// kErrorSyntax otherwise.
bool TCompile::TrackOperands(const std::string& Function, int FunctionClass, const TBuiltIn* Row) {
  const TBuiltIn* function = Row;
  const TCodeTemplate emit = function != nullptr ? function->Template : TCodeTemplate{};
  const std::size_t count = ValueKinds.size();
  if (!IsBinary(FunctionClass)) {
    // A bracket passes any value through; other functions take a plain one.
    const bool bracket = emit == TCodeTemplate{&TCompile::Code_Bracket};
    if (count == 0 || (!bracket && ValueKinds.back() != kPlainValue)) {
      ErrorCode = count == 0 ? kErrorSyntax : UnfinishedPartError(ValueKinds.back());
      return false;
    }
    return true;
  }
  if (count < 2) {
    ErrorCode = kErrorSyntax;
    return false;
  }
  const int left = ValueKinds[count - 2], right = ValueKinds[count - 1];
  int expected = kPlainValue, result = kPlainValue;
  TError error = kErrorSyntax;
  if (emit == TCodeTemplate{&TCompile::Code_TCmSYS_IF_0}) {
    result = kIfPair;
  } else if (emit == TCodeTemplate{&TCompile::Code_TCmSYS_IF_THEN}) {
    // The condition and the then-branch; only the else-branch may take them.
    result = kShortIfThen;
    error = kErrorIfFormat;
    if (ShortIfs.empty() || ShortIfs.back().ThenDone) {
      ErrorCode = error;
      return false;
    }
  } else if (emit == TCodeTemplate{&TCompile::Code_TCmSYS_IF_ELSE}) {
    expected = kShortIfThen;
    error = kErrorIfFormat;
    if (ShortIfs.empty() || !ShortIfs.back().ThenDone) {
      ErrorCode = error;
      return false;
    }
  } else if (emit == TCodeTemplate{&TCompile::Code_TCmSYS_IF_1}) {
    expected = kIfPair;
    error = kErrorIfFormat;
  } else if (FunctionClass == kIntegral) {
    const int level = quorvel::integral::Level(Function);
    error = kErrorIntegralFormat;
    if (level < 0) {
      ErrorCode = kErrorFunctionDomain;  // as ApplyFunction reports a malformed level
      return false;
    }
    if (emit.EmitAtLevel == &TCompile::Code_TCmSYS_FF_0) {
      result = KindAtLevel(kIntegralLimits, level);
    } else if (emit.EmitAtLevel == &TCompile::Code_TCmSYS_FF_1) {
      expected = KindAtLevel(kIntegralLimits, level);
      result = KindAtLevel(kIntegralHeader, level);
    } else {
      expected = KindAtLevel(kIntegralHeader, level);
    }
  }
  if (left != expected || right != kPlainValue) {
    if (error == kErrorSyntax)  // an ordinary function meets an unfinished part
      error = UnfinishedPartError(left != kPlainValue ? left : right);
    ErrorCode = error;
    return false;
  }
  ValueKinds.pop_back();
  ValueKinds.back() = result;
  return true;
}

void TCompile::PushFunctionStack(const std::string& Name, int NameClass, const TBuiltIn* Row) {
  quorvel::AppendGrowing(FunctionStack, PFunctionStack, Name);
  FunctionStackEntries.push_back({NameClass, Row});
}

// The popped entry stays readable until the next push.
const std::string& TCompile::PopFunctionStack() {
  --PFunctionStack;
  FunctionStackEntries.pop_back();
  return FunctionStack[static_cast<std::size_t>(PFunctionStack)];
}

const std::string& TCompile::TopFunctionStack() {
  return FunctionStack[static_cast<std::size_t>(PFunctionStack - 1)];
}

// The end of the token whose name runs from Start: the position of the next
// '#', '&' or '@'. 0 when a character no name holds comes first, or none of
// them does.
std::size_t TCompile::FindTokenEnd(const std::string& Stream, std::size_t Start) {
  for (std::size_t i = Start; i < Stream.size(); ++i) {
    switch (kStreamCharKinds[static_cast<unsigned char>(Stream[i])]) {
      case kTokenStart:
        return i;
      case kNameChar:
        break;
      default:
        return 0;
    }
  }
  return 0;
}

std::size_t TCompile::UnclosedTokenStart(const std::string& Stream, std::size_t End) {
  std::vector<std::size_t> open;
  for (std::size_t at = 0; at < End && Stream[at] != '#';) {
    const std::size_t next = FindTokenEnd(Stream, at + 1);
    if (next == 0) break;
    const int tokenClass = ClassOfToken(Stream.substr(at, next - at));
    if (tokenClass == kCloseBracket && !open.empty())
      open.pop_back();
    else if (tokenClass == kOneOperand)
      open.push_back(at);
    at = next;
  }
  return open.empty() ? std::string::npos : open.back();
}

// Reads from Position on and leaves Position after the token handed back;
// the stream itself is never shortened, so a walk stays linear in its length.
// TokenClass receives the token's priority class.
void TCompile::GetNextToken(const std::string& Stream, std::size_t& Position, std::string& Token,
                            int& TokenClass, const TBuiltIn*& TokenRow) {
  Token.clear();
  TokenRow = nullptr;
  try {
    // Operands are loaded on the way; the token handed back is a function.
    while (Position < Stream.size() && ErrorCode == 0) {
      const char lead = Stream[Position];
      if (lead == '#') {
        Token = "@#";
        TokenClass = kEnd;
        CheckTokenOrder(TF00Class, TokenClass, Position);
        TF00Class = TokenClass;
        return;
      }
      if (lead != '&' && lead != '@') break;
      const std::size_t n = FindTokenEnd(Stream, Position + 1);
      if (n == 0) {
        ErrorCode = lead == '&' ? kErrorOperandName : kErrorFunctionName;
        return;
      }
      const std::size_t length = n - Position;
      if (lead == '@') {
        Token.assign(Stream, Position, length);
        TokenClass = ClassOfToken(Token, &TokenRow);
        CheckTokenOrder(TF00Class, TokenClass, Position);
        Position = n;
        TF00Class = TokenClass;
        return;
      }
      std::string operand(Stream, Position, length);
      LoadParameter(operand);
      if (ErrorCode > 0) return;
      ValueKinds.push_back(kPlainValue);
      CheckTokenOrder(TF00Class, kOperand, Position);
      Position = n;
      TF00Class = kOperand;
    }
    // A stream without its "#" end, or with a character no token begins
    // with, would hand back no token for ever.
    SetFirstError(kErrorUnknown);
  } catch (...) {
    SetFirstError(kErrorUnknown);
    Token.clear();
  }
}

bool TCompile::CompileTokenStream(const std::string& Stream) {
  std::size_t position = 0;
  std::string incoming;
  int incomingClass = kNone;
  const TBuiltIn* incomingRow = nullptr;
  GetNextToken(Stream, position, incoming, incomingClass, incomingRow);
  if (ErrorCode > 0) return false;
  PushFunctionStack("@#", kEnd, nullptr);
  std::string top;  // reused, so that a long name is copied without allocating
  for (;;) {
    if (ErrorCode > 0) return false;
    CheckStopRequest();
    top = TopFunctionStack();
    const int topClass = FunctionStackEntries.back().Class;
    const TBuiltIn* topRow = FunctionStackEntries.back().Row;
    switch (PriorityOfClasses(topClass, incomingClass)) {
      case -2:
        // A ')' that closes nothing, or the end while a group is open.
        FailAt(kErrorBrackets, kInputStream,
               incomingClass == kCloseBracket ? position - incoming.size()
                                              : UnclosedTokenStart(Stream, position));
        break;
      case -1:
        // The code that tests a short-circuit condition goes between the
        // condition, complete in ST(0) when its partner is pushed, and the
        // then-branch.
        if (incomingRow != nullptr &&
            incomingRow->Template == TCodeTemplate{&TCompile::Code_TCmSYS_IF_THEN}) {
          if (ValueKinds.empty() || ValueKinds.back() != kPlainValue) {
            ErrorCode = ValueKinds.empty() ? kErrorSyntax : kErrorIfFormat;
            break;
          }
          if (!BeginShortIf()) break;
        }
        PushFunctionStack(incoming, incomingClass, incomingRow);
        GetNextToken(Stream, position, incoming, incomingClass, incomingRow);
        break;
      case 0:
        if (top == "@#") {
          // One finished value, or none for an empty stream.
          if (ValueKinds.size() > 1) ErrorCode = kErrorSyntax;
          if (ValueKinds.size() == 1 && ValueKinds[0] != kPlainValue)
            ErrorCode = UnfinishedPartError(ValueKinds[0]);
          if (ErrorCode == 0 && !ShortIfs.empty()) ErrorCode = kErrorIfFormat;
          if (ErrorCode > 0) return false;
          AddExeCode("C3");                                       // ret
          if (!JumpFixups.empty()) SetFirstError(kErrorUnknown);  // a jump to a label never bound
          if (ErrorCode > 0) return false;
          ExeCodeComplete = true;
          RefreshExeAddressCodeInPointer();
          if (ErrorCode > 0 || !ExeAddressCode.IsExecutable()) return false;
          GetValue = reinterpret_cast<TGetValue>(const_cast<std::uint8_t*>(ExeAddressCode.ExecAddress()));
          return true;
        }
        PopFunctionStack();
        if (TrackOperands(top, topClass, topRow)) ApplyFunction(top, topRow);
        if (ErrorCode == 0) GetNextToken(Stream, position, incoming, incomingClass, incomingRow);
        break;
      default:
        PopFunctionStack();
        if (TrackOperands(top, topClass, topRow)) ApplyFunction(top, topRow);
        break;
    }
  }
}

void TCompile::ResetRoutine() {
  PExeAddressCode = 0;
  PExeAddressList = 0;
  PExeAddressPMList = 0;
  PFunctionStack = 0;
  FunctionStackEntries.clear();
  PT_PTrueNowList = 0;
  CompileInPFirst = 0;
  TF00Class = kNone;
  T_PTrueNow.IsConst = false;
  T_PTrueOld.IsConst = false;
  OperandStackDepth = 0;
  ExeCodeComplete = false;
  ValueKinds.clear();
  ShortIfs.clear();
  LabelPositions.clear();
  JumpFixups.clear();
  RewindFence = 0;
}

// After SetText the lists are empty already; a second Compile must not patch
// the slots of the first one into the new code.
void TCompile::BeginRoutine() {
  ResetRoutine();
  // Room for the stacks of a typical expression at once, rather than in
  // several steps on a fresh object.
  ValueKinds.reserve(kStackReserve);
  FunctionStackEntries.reserve(kStackReserve);
  if (!ExeAddressCode.Renew()) throw std::bad_alloc();
  AddExeCode(quorvel::x87::kSetStackPointer);
  AddExeCode(quorvel::x87::kSetScratchPointer);
}
