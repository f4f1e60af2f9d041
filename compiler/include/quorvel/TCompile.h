// TCompile: compiles one expression into native x87 code and runs it.
//
// The routine published in GetValue is valid only while the object lives and
// until the next SetText or Compile. Called directly, it inherits the
// caller's x87 control word: with the exceptions masked (Linux's default) a
// fault goes on as NaN or infinity, and an integral whose step count is
// infinite never ends; with them unmasked, a fault kills the process unless
// something catches SIGFPE.
//
// Text from someone you do not trust (a user, a file, the network) can do
// more than fault. A host that compiles it must:
//  - confine the memory functions with RestrictMemoryAccess, always, to its
//    own bindable block (one element of its own when it binds no array):
//    without that, TCmSYS_Fld_Value and TCmSYS_Fstp_Value read and write
//    any address the text computes;
//  - run the routine through quorvel::GuardedRun (GuardedRun.h), which
//    ends it at a fault and reports which one, and give it a
//    TRunInterrupter to stop a run that takes too long (nested integrals
//    run 1000^depth passes);
//  - bound the compile too, if the text may be long: SetStopRequest with the
//    interrupter's StopFlag() lets the same interrupter stop a compile.
// Define refuses a text that would grow past kMaxDefinedText, so
// definitions cannot blow up memory.
//
// Safe use, x bound to a variable of the host:
//   PTCmxFloat x = AllocateBindable(1);  // the routine can address it
//   TCompile c;
//   c.SetText(untrustedText, "", false);
//   c.SetExteriorParameter("x", x);
//   c.RestrictMemoryAccess(x, 1);  // the only memory the text may touch
//   if (c.Compile()) {
//     *x = 0.5;
//     const quorvel::TGuardedResult r = quorvel::GuardedRun(c);
//     if (r.Ok()) Use(r.Value); else Report(quorvel::RunFaultName(r.Fault));
//   }
// (FreeBindable(x) once the object is gone.) examples/embed is this, whole.
//
// Running a routine on either engine (Engine.h): GuardedRun(c) and
// GuardedRunEach(c, ...) run it on the engine of the process, natively on
// x86-64 by default or by the interpreter (Interpreter.h), which executes
// the same bytes everywhere, without executable memory, with the same
// values and faults. That is the one way that works on every machine.
// GetValue stays a member everywhere and holds the routine's address once
// it is published, but it may be called (directly, or through the
// GuardedRun forms that take it) only where the processor runs the code:
// on x86-64 with the native engine. With the interpreter as the engine from
// the start, and on any other machine, the code is not executable and a
// call of GetValue crashes. GetFunctionValue runs on the engine of the
// process.
//
// What running costs (measured by quorvel-bench; the README has the
// figures): a direct call costs the routine alone; one GuardedRun adds about
// 0.2 µs (saving and restoring the caller's floating-point state and signal
// mask, arming the interrupter); quorvel::GuardedRunEach, for the same
// routine at many values of one variable, sets all that up once and adds
// about 5 ns per point (storing the point, reading the status word to check
// the x87 stack, storing the 80-bit result). So a routine of a few
// nanoseconds runs at 10-11 ns a point there, and a plot of 2,000 points
// costs its routine's time and a few microseconds.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvel/GrowableArray.h"
#include "quorvel/LowMemory.h"

namespace quorvel::text {
struct TTrackedText;
}
namespace quorvel::x87 {
class THexCode;
}

using TCmxFloat = double;
using PTCmxFloat = double*;

class TCompile;

// The code template that emits a function's machine code. Integral templates
// take the nesting level of their integral; all others take nothing.
struct TCodeTemplate {
  void (TCompile::*Emit)() = nullptr;
  void (TCompile::*EmitAtLevel)(int Level) = nullptr;
  bool operator==(const TCodeTemplate&) const = default;
  bool IsEmpty() const { return Emit == nullptr && EmitAtLevel == nullptr; }
};

struct TFunctionList {
  std::string FName;         // "@" and the name, upper case
  TCodeTemplate FAddress;    // template that emits the function's code
  std::uint8_t FCCount = 0;  // operands: 1 or 2 (0 in an empty entry)
};

struct TParameterList {
  std::string CName;              // "&" and the name, upper case
  PTCmxFloat CAddress = nullptr;  // where the value lives
  int CIndex = 0;                 // byte offset of the entry's slot in ExeParameter
  bool IsConst = false;           // hidden constant or PI, TRUE, FALSE
  bool IsExterior = false;        // bound to the owner's variable
};

struct TT_PTrue {
  bool IsConst = false;
  double dValue = 0.0;
};

struct TExeAddressPMList {
  int ExeIndex = 0;   // code position of a 4-byte address field
  std::string PName;  // parameter whose value's address goes there
};

// Doubles below 2 GiB that an owner can bind with SetExteriorParameter or
// SetExteriorArrayParameter. Zero-filled; nullptr when none can be had.
PTCmxFloat AllocateBindable(std::size_t count);
// Releases memory from AllocateBindable (nullptr is ignored).
void FreeBindable(PTCmxFloat block);

class TCompile {
 public:
  using TGetValue = long double (*)();

  // The numbers GetErrorCode returns and the message tables take. The values
  // are fixed: owners store them and show their messages by number.
  enum TError : int {
    kErrorNone = 0,
    kErrorUnknown = 1,            // an internal failure (memory, for one)
    kErrorNoDescription = 2,      // not stored: the text for a number without one
    kErrorHexCode = 3,            // not stored
    kErrorHexLength = 4,          // not stored: the code's hex texts are checked when the library is built
    kErrorOperandName = 5,        // an operand token without its end, or naming no parameter
    kErrorFunctionName = 6,       // a function token without its end
    kErrorSyntax = 7,             // tokens in an order the grammar refuses, or a missing operand
    kErrorBrackets = 8,           // unbalanced brackets, or more pending values than the stack holds
    kErrorOptimisation = 9,       // not stored
    kErrorFunctionDomain = 10,    // a function could not be applied: its fold faulted (out of its domain)
    kErrorFunctionFormat = 11,    // a comma outside a call, or a call without a name
    kErrorIntegralFormat = 12,    // a malformed or too deeply nested integral FF
    kErrorConstant = 13,          // a malformed number
    kErrorIdentifier = 14,        // a name that cannot be read
    kErrorUnknownCharacter = 15,  // a character the language has no use for, or a number too large
    kErrorUnmatchedNote = 16,     // a "{" or "/*" without its end
    kErrorParameterList = 17,     // not stored: SetText reports a refused list by its result
    kErrorIfFormat = 18,          // a malformed IF
  };

  TCompile();
  virtual ~TCompile();
  TCompile(const TCompile&) = delete;
  TCompile& operator=(const TCompile&) = delete;

  // Options; each takes effect at the next Compile.
  bool EnabledNote() const { return FEnabledNote; }
  void SetEnabledNote(bool Value) { FEnabledNote = Value; }
  bool EnabledOptimizeDiv() const { return FEnabledOptimizeDiv; }
  void SetEnabledOptimizeDiv(bool Value) { FEnabledOptimizeDiv = Value; }
  bool EnabledOptimizeStack() const { return FEnabledOptimizeStack; }
  void SetEnabledOptimizeStack(bool Value) { FEnabledOptimizeStack = Value; }
  bool EnabledOptimizeConst() const { return FEnabledOptimizeConst; }
  void SetEnabledOptimizeConst(bool Value) { FEnabledOptimizeConst = Value; }
  // Off by default: IF(c,a,b) computes both branches, then keeps one, so a
  // fault in the branch it drops still ends the run. On: c is computed
  // first, then only a (c not zero) or only b (c zero, or not a number),
  // through jumps; a branch that is not taken cannot fault, nor advance the
  // random numbers. When c folds to a constant, only the branch it takes is
  // kept in the code (the other is still compiled, so its compile errors
  // count). Lines without IF compile to the same bytes either way.
  bool EnabledShortCircuitIf() const { return FEnabledShortCircuitIf; }
  void SetEnabledShortCircuitIf(bool Value) { FEnabledShortCircuitIf = Value; }

  // Entry of the compiled routine; valid only after a successful Compile,
  // and callable only where the native engine runs the code (see above).
  TGetValue GetValue = nullptr;
  // Free for the owner; the compiler never touches them.
  int Tag = 0;
  double Tag_F = 0.0;
  void* Tag_P = nullptr;

  long double GetFunctionValue(const TCmxFloat* Values);
  void SetFunctionParameter(const TCmxFloat* Values);
  bool SetText(const std::string& Value, const std::string& ParameterList, bool IfCompile);
  bool Compile();
  bool Define(const std::string& Key, const std::string& Value);
  bool DefineConst(const std::string& Key, const std::string& Value);
  bool IfHaveUnDefineParameter();
  std::string GetText() const;
  static double GetVersion();
  bool SetExteriorParameter(const std::string& PName, PTCmxFloat PAddress);
  bool SetExteriorArrayParameter(const std::string& ArrayPName, PTCmxFloat ArrayPAddress);
  bool SetExteriorParameter(const std::vector<std::string>& PNames,
                            const std::vector<PTCmxFloat>& PAddresses);
  void RefreshExeAddressCodeInPointer();
  PTCmxFloat GetParameterAddress(const std::string& PName);
  bool SetParameter(const std::string& PName, double dValue);
  void SetParameter(PTCmxFloat PAddress, double dValue);
  double GetParameterValue(const std::string& PName);
  int GetUserParameterCount();
  int GetFunctionPlistCount();
  std::vector<std::pair<std::string, PTCmxFloat>> GetUserParameterList();
  int GetParameterCount();
  std::vector<TParameterList> GetParameterList();
  bool IfHaveParameter(const std::string& PName);
  bool IfHaveParameter(double dValue, std::string& CName);
  std::string GetError();
  int GetErrorCode();
  // Where the reported error was found: the 0-based byte offset, in the text
  // given to SetText, of the character at which the compile failed; -1 when
  // that character is not known exactly. SetText resets it to -1; a failed
  // Compile sets it. Text that Define, DefineConst or
  // SetExteriorArrayParameter put in place of a name counts as that name:
  // an error in a definition's body is placed at the first character of the
  // name, or call, that brought it in, while an argument of the call keeps
  // its own characters. Brackets the compiler writes around a call's
  // arguments stand for the call's own brackets and commas. So a host that
  // bound an array with SetExteriorArrayParameter, or used Define, needs no
  // mapping of its own: the position is one in the text it gave SetText.
  //
  // The errors that get a position, and its character:
  //   8   the first ')' that closes nothing, else the innermost '(' never
  //       closed; or a function name that no bracket follows and no ')' closes
  //       ("SIN.5"): its first character
  //   16  the '{' or the '/' of the "/*" that is never closed
  //   15  the character the language has no use for (a '#', a space between
  //       two names, a '!'); for a number too large, its first character
  //   13  the malformed number's first character
  //   14  the first character of a name that cannot be read
  //   11  the first comma that stands in no brackets; or the '(' of a bracket
  //       that holds commas and follows no name
  //   12  the "FF" of an integral without its ')' or three commas, or nested
  //       too deeply; the character at which its third argument stops being
  //       one name ('2' in FF(0,1,2,x), '+' in FF(0,1,x+1,x), the comma that
  //       ends an empty one)
  //   18  the "IF" without its '(', its ')' or two commas
  //   7   the first character of the token that may not follow the one before
  //       it: an operator after an operator or '(', an operand or a name
  //       after an operand or ')', a ')' after an operator or '('. When the
  //       text ends after an operator or a function name, that operator or
  //       name.
  // The others get -1: no character of the text is at fault for 1 (an
  // internal failure), 4, 5 and 6 (tokens the compiler writes itself), 9
  // and 10 (a fold that faults, found once the operands are values), 8 when
  // more values are pending than the operand stack holds, and 7, 12 and 18
  // when the compiler's own system functions (names beginning with
  // "TCmSYS_", typed by hand) meet the wrong operands. A number the compiler
  // supplies (an integral's default 1000 steps), and text a definition made
  // from a text that names the placeholders of function definitions
  // ("TCmSYS_DefineFPName_..."), have no position either.
  int GetErrorPosition() const { return ErrorPosition; }
  static std::string GetErrorGB(int xErrorCode);
  static std::string GetErrorBIG5(int xErrorCode);
  static std::string GetErrorEnglish(int xErrorCode);
  int GetExeCodeLength();
  int GetExeParameterLength();
  void SetRandomize();
  void SetRandomize(int RandomSeed);

  // Beyond the classic interface.
  //
  // One function or operator the compiler knows.
  struct TBuiltInFunction {
    std::string_view Name;  // as the function table spells it, without '@': "ArcSin", "tg"
    int OperandCount = 0;   // 1: written NAME(x); 2: written NAME(a,b) or (a)NAME(b)
    // The token of an operator ("Add" stands for "+", "Bracket" for "(") or a
    // name the compiler writes for itself ("TCmSYS_..."), not a name users write.
    bool Internal = false;
  };
  // Every built-in function, in the function table's order.
  static std::span<const TBuiltInFunction> GetBuiltInFunctions();

  // Confines the two memory functions (TCmSYS_Fld_Value, TCmSYS_Fstp_Value,
  // and so exterior arrays) to the Count doubles starting at First: any other
  // address raises an invalid operation at run time instead of touching
  // memory. Takes effect at the next Compile; survives SetText. Count 0
  // lifts the restriction. False when the range is not addressable.
  bool RestrictMemoryAccess(PTCmxFloat First, std::size_t Count);
  // The emitted bytes (GetExeCodeLength of them). RunAddress, when given,
  // receives the address of the first byte where the routine runs (0 while
  // the object holds no code), so that the bytes can be decoded
  // (quorvel/Instruction.h) with the addresses they hold.
  std::vector<std::uint8_t> GetExeCode(std::uint32_t* RunAddress = nullptr) const;
  // The memory the routine may read and write when it runs, as the 32-bit
  // addresses its code holds: the parameter storage, the scratch area with
  // the operand stack and the random seed, each bound exterior variable and
  // the range RestrictMemoryAccess declared. Empty while the object holds no
  // routine. For an executor that checks every access (Interpreter.h).
  struct TRoutineBlock {
    std::uint32_t First = 0;
    std::uint32_t Bytes = 0;
  };
  std::vector<TRoutineBlock> GetRoutineBlocks() const;

  // Lets another thread cancel the work on a text: while *Request is true,
  // Compile, Define and DefineConst stop at their next check (between the
  // stages, and every token or expanded call within them) and fail as on an
  // internal failure: Compile with kErrorUnknown and nothing published,
  // Define and DefineConst with false and the text unchanged. nullptr, the
  // default, checks nothing. *Request must outlive those calls.
  void SetStopRequest(const std::atomic<bool>* Request) { StopRequest = Request; }

  // The longest text Define, DefineConst and SetExteriorArrayParameter
  // write: a definition that would make the text longer than it was and
  // longer than this is refused (false, text unchanged). Chains of
  // definitions would otherwise grow a text exponentially.
  static constexpr std::size_t kMaxDefinedText = std::size_t{1} << 20;

 private:
  friend struct TCompileTestAccess;  // white-box tests only

  // ---- Fields, in the classic declaration order -----------------------------
  bool FEnabledNote = true;
  bool FEnabledOptimizeDiv = true;
  bool FEnabledOptimizeStack = true;
  bool FEnabledOptimizeConst = true;
  bool FEnabledShortCircuitIf = false;
  std::string FExeText;
  int ErrorCode = kErrorNone;  // a TError
  TFunctionList FunctionList[128];
  int PFunctionList = 0;
  quorvel::TDynArray<std::string> FunctionStack;
  int PFunctionStack = 0;
  quorvel::lowmem::TLowBytes ExeAddressCode{quorvel::lowmem::TBlockUse::kCode};
  int PExeAddressCode = 0;
  quorvel::TDynArray<int> ExeAddressList;
  int PExeAddressList = 0;
  quorvel::TDynArray<TExeAddressPMList> ExeAddressPMList;
  int PExeAddressPMList = 0;
  // One low block holds the scratch area (EDX), directly followed by the
  // operand stack (ECX), followed by RndSeed; see LowAreas.
  std::uint8_t* ExeAddressTempData = nullptr;
  std::uint8_t* ExeAddressStack = nullptr;
  std::uint64_t* RndSeed = nullptr;
  quorvel::TDynArray<TParameterList> ParameterList;
  int PParameterList = 0;
  quorvel::lowmem::TLowBytes ExeParameter;
  int PExeParameter = 0;
  // TF00, the previous token, is kept as its class (TF00Class): the token
  // order check needs nothing more.
  int T_SYS_FF_ConstN = 0;
  TT_PTrue T_PTrueNow;
  TT_PTrue T_PTrueOld;
  quorvel::TDynArray<TT_PTrue> T_PTrueNowList;
  int PT_PTrueNowList = 0;
  int CompileInPFirst = 0;
  int FFunctionPlistCount = 0;
  bool FFunctionPListIsSet = false;

  // ---- Storage and limits of this implementation ----------------------------
  static constexpr std::size_t kTempDataBytes = 16384;
  static constexpr std::size_t kStackBytes = 16384;
  quorvel::lowmem::TLowBytes LowAreas;  // TempData + Stack + RndSeed
  PTCmxFloat MemoryRangeFirst = nullptr;
  std::size_t MemoryRangeCount = 0;
  const std::atomic<bool>* StopRequest = nullptr;

  // Ends the work on the text by an exception when a stop was requested;
  // the guard of each stage turns it into that stage's failure.
  struct TStopRequested {};
  void CheckStopRequest() const {
    if (StopRequest != nullptr && StopRequest->load(std::memory_order_relaxed)) throw TStopRequested{};
  }

  // ---- Object and interface (CompileObject.cpp) -----------------------------
  void InitCompileData();
  // Records Error unless one is recorded already: after a failure the later
  // steps may fail too, and the first failure is the one to report.
  void SetFirstError(TError Error) {
    if (ErrorCode == kErrorNone) ErrorCode = Error;
  }

  // ---- Where errors are found ----------------------------------------------
  // The texts in which a step finds an error, in the order of the steps.
  enum TErrorInput : int {
    kInputNone,          // no place recorded
    kInputText,          // FExeText: the bracket check and the notes
    kInputWithoutNotes,  // FExeText without its notes: the '#' check
    kInputIntegral,      // the inputs of the four rewriting stages
    kInputIf,
    kInputArgumentLists,
    kInputTokens,
    kInputStream,  // the token stream: the compile driver; once the compile
                   // has failed, At counts tokens, not characters
  };
  struct TErrorSite {
    TErrorInput Input = kInputNone;
    std::size_t At = 0;  // a position in that text
  };
  // Where the step that set ErrorCode found it; recorded on failure only, so
  // that a compile that succeeds pays nothing for it.
  TErrorSite ErrorSite;
  int ErrorPosition = -1;  // GetErrorPosition
  // For each character of FExeText, its position in the text given to
  // SetText (kNoOrigin: none), once a definition has rewritten it beyond its
  // letter case; empty while each character stands where it was typed.
  std::vector<std::size_t> TextOrigins;
  // Records Error and where it was found: position At of the text Input.
  void FailAt(TError Error, TErrorInput Input, std::size_t At) {
    ErrorCode = Error;
    ErrorSite = {Input, At};
  }
  // ErrorSite as a position in FExeText (npos: none): the stages before the
  // one that found it run again over a tracked text.
  std::size_t LocateErrorSite();
  // Sets ErrorPosition from ErrorSite, after a failed compile.
  void PlaceError();

  // ---- The stages in their order (Pipeline.cpp) -----------------------------
  // Compile, above, runs it and then the walk over its token stream.
  bool PrepareExeText(std::string& Text);
  // The front end over a plain text (std::string) or a tracked one
  // (TrackedText.h), stopping before the stage whose input is Stop.
  template <class TText>
  bool RunFrontEnd(TText& Text, TErrorInput Stop);

  // ---- Normalisation (frontend/Normalisation.cpp) ---------------------------
  // These and the stages below take a plain or a tracked text; the stages
  // write their Output through TrackedText.h.
  bool CheckBrackets(const std::string& Text);
  template <class TText>
  void RemoveNotes(TText& Text);
  template <class TText>
  bool NormaliseText(TText& Text);

  // ---- Function table (FunctionTable.cpp) -----------------------------------
  // One row per built-in function (FunctionTable.h): its name, template,
  // priority class, fold and use. The function list, the driver's classes,
  // the folds and the dispatch of ApplyFunction all read it.
  struct TBuiltIn;
  struct TBuiltInTable;
  static const TBuiltInTable& BuiltIns();
  // The row of an upper-case function token ("@SIN", "@TCMSYS_FF_1_0003").
  static const TBuiltIn* FindBuiltIn(std::string_view UpperName);
  void InitFunctionList();
  int FindFunction(const std::string& Name) const;
  static bool IfSysFFName(const std::string& Name);
  static std::string GetSysFFName(const std::string& Name);

  // ---- Token translation (frontend/TokenTranslation.cpp) --------------------
  // Positions are 0-based; std::string::npos stands for "none".
  template <class TOutput>
  bool TranslateArgumentLists(TOutput& Output, const std::string& Input);
  // A tracked Output gets the tokens without registering any operand: it is
  // written only to learn where each token begins.
  template <class TOutput>
  bool TranslateToTokens(TOutput& Output, const std::string& Input);
  static std::size_t ScanIdentifier(const std::string& Text, std::size_t Start);
  static std::size_t ScanNumber(const std::string& Text, std::size_t Start);
  template <class TOutput>
  void TranslateTokensFrom(TOutput& Output, const std::string& Input);

  // ---- If and integral rewriting (frontend/IfAndIntegral.cpp) ---------------
  template <class TOutput>
  bool TranslateIntegral(TOutput& Output, const std::string& Input);
  template <class TOutput>
  bool TranslateIf(TOutput& Output, const std::string& Input);

  // ---- User definitions (frontend/Definitions.cpp) --------------------------
  static bool ReplaceWord(std::string& Text, const std::string& Key, const std::string& Replacement);
  static bool ParseCallArguments(const std::string& Text, std::size_t NamePos, std::size_t NameLength,
                                 std::size_t Count, std::vector<std::size_t>& Positions);
  // The word a definition's Key names: one name, gaps around it allowed;
  // upper case. False when Key is not one name.
  static bool WordOfKey(const std::string& Key, std::string& Word);
  // ReplaceWord on FExeText, keeping TextOrigins.
  bool ReplaceWordInText(const std::string& Key, const std::string& Replacement);
  // FExeText becomes Rewritten, whose origins are positions in FExeText.
  void AdoptRewrittenText(quorvel::text::TTrackedText& Rewritten);
  void AdoptUnchangedText(std::string UpperText);
  // What binding the array ArrayPName at AddressName does to a text that
  // names neither, done without the binding's definitions; false when the
  // binding has to run.
  bool ArrayUnused(const std::string& ArrayPName, const std::string& AddressName);

  // ---- Parameters (Parameters.cpp) ------------------------------------------
  bool ParseParameterList(const std::string& Text);
  int AddParameter(const std::string& Name);
  void AddConstParameter(std::string& Name, double dValue);
  int FindConstParameter(const std::string& Name);
  int IndexOfParameter(const std::string& Name);
  void ReserveParameterEntry();
  int AppendParameterEntry(const std::string& CName, double Value, bool IsConst);
  // Entry index by upper-case name ("&X"), kept with ParameterList so that
  // lookups stay cheap in long expressions: an open-addressing table of
  // entry numbers (-1: free), hashed by name, which a new list empties
  // without freeing.
  std::vector<int> ParameterSlots;
  int ParameterSlotsUsed = 0;
  void ForgetParameterIndex();
  void IndexParameterEntry(int Entry);
  int FindParameterEntry(std::string_view Key) const;

  // ---- Compile driver (codegen/CompileDriver.cpp) ---------------------------
  // Token classes are the driver's priority classes, kept beside the tokens
  // so that each token is classified once.
  // TokenRow receives the token's function-table row (nullptr: none), so
  // that each token is looked up once.
  void GetNextToken(const std::string& Stream, std::size_t& Position, std::string& Token, int& TokenClass,
                    const TBuiltIn*& TokenRow);
  static std::size_t FindTokenEnd(const std::string& Stream, std::size_t Start);
  // At: where the current token begins in the stream, or its end marker.
  void CheckTokenOrder(int PreviousClass, int CurrentClass, std::size_t At);
  // The start of the innermost bracket-like token before End that no "@)"
  // closes (npos: none).
  static std::size_t UnclosedTokenStart(const std::string& Stream, std::size_t End);
  static int ClassOfToken(const std::string& Token, const TBuiltIn** Row = nullptr);
  void PushFunctionStack(const std::string& Name, int NameClass, const TBuiltIn* Row);
  const std::string& PopFunctionStack();
  const std::string& TopFunctionStack();
  struct TStackedFunction {
    int Class;
    const TBuiltIn* Row;  // nullptr: none
  };
  std::vector<TStackedFunction> FunctionStackEntries;  // the class and row of each FunctionStack entry
  int TF00Class = 0;  // the previous token's class; BeginRoutine and GetNextToken set it
  // Empties what one walk builds: the code (write position 0), the slot
  // lists, the labels, the walk's stacks and the operand states. SetText
  // and BeginRoutine both start from it.
  void ResetRoutine();
  // Starts a routine: ResetRoutine and the two register set-ups.
  void BeginRoutine();
  // Walks a prepared token stream (ending in "#") after BeginRoutine,
  // completes the routine and publishes it; false when the walk stopped.
  bool CompileTokenStream(const std::string& Stream);
  // The kind of every value pending at this point of the walk (a plain
  // value, an IF pair, integral limits or an integral header, with its
  // level), so that a function finds the operands its code takes.
  std::vector<int> ValueKinds;
  bool TrackOperands(const std::string& Function, int FunctionClass, const TBuiltIn* Row);

  // ---- Code buffer and fixups (codegen/CodeBuffer.cpp) ----------------------
  void AddExeCodeByte(std::uint8_t Byte);
  void AddExeCode(const quorvel::x87::THexCode& Code);
  void AddExeCode(std::span<const std::uint8_t> Bytes);
  void AddExeAddressPM(const std::string& Name);
  void AddExeAddress();
  bool OptimizeStackCode(bool KeepOrder);

  // ---- Labels and jumps (codegen/CodeBuffer.cpp) ----------------------------
  // A label names a place in the code, which may not be written yet.
  // EmitJumpTo writes a jump to it before or after BindLabel fixes the place;
  // a jump whose label is not bound yet is kept as a fixup (its position and
  // label, never a pointer, so a buffer that grows and moves stays right)
  // and gets its displacement when the label is bound.
  //
  // The size of a jump is the caller's, stated by its opcode: a short form
  // (70-7F jcc, EB jmp) holds a rel8, a near form (0F 80-0F 8F jcc, E9 jmp)
  // a rel32 (x87::NearJump makes one from the other). Nothing is resized
  // afterwards, so the bytes are exactly those the template's layout shows.
  // A forward jump over code whose length the caller does not know (a
  // branch of an expression, which may spill any number of operands) takes
  // the near form; a short form is for distances the caller knows to be
  // short (a template's fixed layout). A short jump that cannot reach its
  // label, an opcode that is no jump, a label bound twice, and a jump whose
  // label is still unbound when the routine ends all fail the compile with
  // kErrorUnknown rather than leave a wrong jump in the code.
  //
  // Binding a label or writing a jump sets a fence at the end of the code:
  // the rewinds (folding, the division rewrite) and the stack peephole never
  // take back or rewrite a byte before it, because a jump may lead there or
  // a jump written there may still wait for its label.
  struct TLabel {
    int Id = -1;
  };
  TLabel NewLabel();
  void BindLabel(TLabel Label);
  void EmitJumpTo(std::uint16_t Opcode, TLabel Label);
  struct TJumpFixup {
    int At;     // code position of the displacement field
    int Label;  // its label's Id
    bool Short;
  };
  std::vector<int> LabelPositions;     // by Id: the bound position, or -1
  std::vector<TJumpFixup> JumpFixups;  // jumps whose label is not bound yet
  int RewindFence = 0;                 // bytes before this position are never taken back
  // Whether the last Bytes bytes of the code may be taken back or rewritten.
  bool MayRewind(int Bytes) const { return PExeAddressCode - Bytes >= RewindFence; }
  // Writes the displacement of the jump whose field is at At.
  void PatchJump(int At, bool Short, int Target);
  // Slots of the operand stack the routine holds at the current end of the
  // code: spills not yet matched by a reload, the peephole or a fold.
  int OperandStackDepth = 0;
  // Set once the routine ends in its return; until then no fixup pass makes
  // the buffer executable.
  bool ExeCodeComplete = false;
  static constexpr int kOperandStackSlots = static_cast<int>(kStackBytes / 8);
  void EmitSpill();
  void EmitFlagsFromStatus();
  bool PrepareBinaryOperands(bool KeepOrder);
  void EmitComparison(bool KeepOrder, std::uint16_t JumpToZero);
  void EmitConstAddressThroughEdx(double Value, bool WriteCurrentAddress);
  void EmitAddressBytes(const void* Address);

  // The short-circuit conditionals open at this point of the walk,
  // innermost last. "TCmSYS_IF_THEN" opens one when it is pushed (its
  // condition is complete in ST(0) then) and closes its then-branch when it
  // is applied; "TCmSYS_IF_ELSE" closes the else-branch and the entry.
  struct TCodeMark {
    int Code = 0, PMSlots = 0, AddressSlots = 0, StackDepth = 0, Loads = 0, Fence = 0, PTrueCount = 0;
    TT_PTrue Now, Old;
  };
  struct TShortIf {
    enum TMode : int { kJumps, kOnlyThen, kOnlyElse } Mode = kJumps;
    bool ThenDone = false;
    TLabel Else, End;
    TCodeMark Discard;  // kOnlyThen/kOnlyElse: where the dropped branch begins
  };
  std::vector<TShortIf> ShortIfs;
  TCodeMark MarkCode() const;
  void RewindToMark(const TCodeMark& Mark);
  // Opens a conditional at the push of its "TCmSYS_IF_THEN"; false on an error.
  bool BeginShortIf();

  // ---- Operand loading (codegen/OperandLoading.cpp) -------------------------
  void LoadParameter(const std::string& Name);
  // Takes back the loads of the last Count operands, which are constants,
  // and loads Value in their place.
  void ReplaceByConst(int Count, double Value);
  int ConstOperandBytes(int Count) const;
  void AddExeLoadConst(double Value);
  void ReloadFromStack();
  void PushPTrue(const TT_PTrue& State);
  TT_PTrue PopPTrue();

  // ---- Operator application and folding (codegen/ApplyFunction.cpp) ---------
  // Function: Name's row (nullptr: none).
  void ApplyFunction(const std::string& Name, const TBuiltIn* Function);
  bool RewriteDivision();
  bool FoldConstants(const TBuiltIn*& Function);
  void EmitTemplate(const TBuiltIn& Function, const std::string& Name);

  // ---- Arithmetic, comparison and logic templates (codegen/ArithmeticTemplates.cpp)
  void Code_Add();
  void Code_Sub();
  void Code_Mul();
  void Code_Div();
  void Code_DivE();
  void Code_Mod();
  void Code_Max();
  void Code_Min();
  void Code_Power();
  void Code_IntPower();
  void Code_AND();
  void Code_OR();
  void Code_XOR();
  void Code_NOT();
  void Code_TCmSYS_BooleanEQ();
  void Code_TCmSYS_BooleanNE();
  void Code_TCmSYS_BooleanGT();
  void Code_TCmSYS_BooleanLT();
  void Code_TCmSYS_BooleanGE();
  void Code_TCmSYS_BooleanLE();

  // ---- Elementary function templates (codegen/ElementaryTemplates.cpp) ------
  void Code_Bracket();
  void Code_Sqr();
  void Code_Sqr3();
  void Code_Sqr4();
  void Code_Sqrt();
  void Code_Rev();
  void Code_Abs();
  void Code_Sgn();
  void Code_Sin();
  void Code_Cos();
  void Code_Tan();
  void Code_Ctg();
  void Code_Sec();
  void Code_Csc();
  void Code_ArcSin();
  void Code_ArcCos();
  void Code_ArcTan();
  void Code_ArcCtg();
  void Code_ArcSec();
  void Code_ArcCsc();
  void Code_ArcTan2();
  void Code_Ln();
  void Code_Log();
  void Code_Log2();
  void Code_Exp();
  void Code_SinH();
  void Code_CosH();
  void Code_TanH();
  void Code_CtgH();
  void Code_SecH();
  void Code_CscH();
  void Code_ArcSinH();
  void Code_ArcCosH();
  void Code_ArcTanH();
  void Code_ArcCotH();
  void Code_ArcSecH();
  void Code_ArcCscH();
  void Code_Floor();
  void Code_Trunc();
  void Code_Round();
  void Code_Ceil();
  void Code_Hypot();
  void Code_SqrAdd();
  void Code_TCmSYS_Fld_Value();
  void Code_TCmSYS_Fstp_Value();
  void EmitRoundingToward(const quorvel::x87::THexCode& SetDirection);

  // ---- Conditional, integral and random code (codegen/ControlTemplates.cpp) -
  void Code_TCmSYS_IF_0();
  void Code_TCmSYS_IF_1();
  void Code_TCmSYS_IF_THEN();
  void Code_TCmSYS_IF_ELSE();
  void Code_TCmSYS_FF_0(int N);
  void Code_TCmSYS_FF_1(int N);
  void Code_TCmSYS_FF_2(int N);
  void Code_RND();
  // fstp and fld of the double at Offset in the block of integral level N.
  static std::array<std::uint8_t, 6> FFStoreText(int Offset, int N);
  static std::array<std::uint8_t, 6> FFLoadText(int Offset, int N);
  void EmitCheckedAddressInEax(TLabel Bad);
};
