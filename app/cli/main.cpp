// quorvel-cli: the worksheet as a batch program.
//
// Each input line is handled as if it were typed into an empty worksheet and
// Enter pressed at its end; the resulting worksheet goes to standard output
// and one diagnostic per failed line to standard error. Lines are written
// out as soon as they are evaluated: nothing is ever written above the line
// being evaluated, so the worksheet never needs to be held whole. What a
// line reads of the lines above it (ANS, Arr(k), the names they define,
// TOTAL) are their results in this run, kept as numbers: each input (a file, standard input, the -e
// expressions) is a worksheet of its own, its lines counted from 1.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BatchEvaluation.h"
#include "Language.h"
#include "LineEvaluation.h"
#include "ProgramInfo.h"
#include "Utf8.h"
#include "quorvel/CodeListing.h"
#include "quorvel/Engine.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/LowMemory.h"

namespace {

using namespace quorvel;

constexpr const char* kProgram = "quorvel-cli";

const char* const kUsage =
    "Usage: quorvel-cli [OPTION]... [FILE]...\n"
    "Evaluates each line of the FILEs (standard input when none, or \"-\") as\n"
    "a Quorvel worksheet does when Enter is pressed at the line's end, and\n"
    "prints the resulting worksheet.\n"
    "\n"
    "  -e EXPR            evaluate EXPR as one line (may be repeated; no FILE\n"
    "                     is read then)\n"
    "  --precision N      decimals of results with a fractional part, 0 to 9;\n"
    "                     0 (the default) writes 15 significant digits\n"
    "  --copy             also write each result on its own line below\n"
    "  --lang LANG        language of compile error messages: zh-CN, zh-TW or\n"
    "                     en; by default that of the locale (LC_ALL,\n"
    "                     LC_MESSAGES, LANG), as in the window\n"
    "  --timeout SECONDS  stop a line whose compile and run take longer\n"
    "                     (default 10; 0 = no limit); the next line follows\n"
    "  --listing          print each compiled line's machine code to standard\n"
    "                     error\n"
    "  --engine ENGINE    what runs the compiled code: native (the processor,\n"
    "                     the default on x86-64) or interpreter (an\n"
    "                     instruction-by-instruction interpreter of the same\n"
    "                     code, with the same results; the only engine on\n"
    "                     other machines)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version, the engine and how code memory\n"
    "                     is set up, and exit\n"
    "\n"
    "ANS in a line is the nearest result above it, Arr(k) the result of\n"
    "line k of the same input (0 where that line has none).\n"
    "\"name := expr\" defines a variable and \"f(x, y) := expr\" a function\n"
    "for the lines below; TOTAL is the sum of the results above, back to a\n"
    "blank line or an earlier TOTAL. A name without a value counts as 0 and\n"
    "gets a note on standard error, which fails nothing.\n"
    "Standard error gets one line per failed line: where it is and why.\n"
    "Input is UTF-8, or UTF-16 or UTF-32 when it begins with a byte-order mark.\n"
    "Lines of more than 2097152 bytes, and lines holding a NUL byte or bytes\n"
    "that are not UTF-8, are copied unchanged and reported, not evaluated.\n"
    "Exit status: 0 when every line evaluated, 1 when any line failed,\n"
    "2 for a usage error. No settings file is read.\n";

// The language of the locale's messages, found the way the window finds
// it: the first of LC_ALL, LC_MESSAGES and LANG that is set, whether or not
// the system has that locale installed.
TLanguage LocaleLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return LanguageOfLocale(value);
  }
  return LanguageOfLocale("C");
}

struct TCliOptions {
  TLineSettings Settings;
  TEvaluationOptions Evaluation;
  double TimeoutSeconds = 10;
  bool Listing = false;
  std::vector<std::string> Expressions;
  std::vector<std::string> Files;
};

void UsageError(const std::string& Text) {
  std::fprintf(stderr, "%s: %s\nTry 'quorvel-cli --help' for more information.\n", kProgram, Text.c_str());
  std::exit(2);
}

// A whole number First..Last, the entire text.
std::optional<int> ParseInteger(const char* Text, int First, int Last) {
  char* end = nullptr;
  const long value = std::strtol(Text, &end, 10);
  if (end == Text || *end != '\0' || value < First || value > Last) return std::nullopt;
  return static_cast<int>(value);
}

TCliOptions ParseArguments(int Argc, char** Argv) {
  TCliOptions options;
  options.Evaluation.Language = LocaleLanguage();
  bool onlyFiles = false, version = false;
  for (int i = 1; i < Argc; ++i) {
    const std::string argument = Argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= Argc) UsageError("option '" + argument + "' needs a value");
      return Argv[++i];
    };
    if (onlyFiles || argument == "-" || argument.empty() || argument[0] != '-') {
      options.Files.push_back(argument);
    } else if (argument == "--") {
      onlyFiles = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (argument == "--version") {
      version = true;  // after the other options, which may choose the engine
    } else if (argument == "--engine") {
      const std::string name = value();
      TRoutineEngine engine{};
      if (!RoutineEngineFromName(name, engine))
        UsageError("--engine takes native or interpreter, not '" + name + "'");
      if (!ChooseRoutineEngine(engine)) UsageError("the " + name + " engine cannot run on this machine");
    } else if (argument == "-e") {
      const std::string expression = value();
      if (expression.find_first_of("\r\n") != std::string::npos)
        UsageError("-e takes one line; this expression holds a line break");
      options.Expressions.push_back(expression);
    } else if (argument == "--precision") {
      const char* text = value();
      const auto precision = ParseInteger(text, 0, 9);
      if (!precision)
        UsageError(std::string("--precision takes a whole number from 0 to 9, not '") + text + "'");
      options.Settings.Precision = *precision;
    } else if (argument == "--listing") {
      options.Listing = true;
    } else if (argument == "--copy") {
      options.Settings.CopyToNextLine = true;
    } else if (argument == "--lang") {
      const std::string code = value();
      const std::optional<TLanguage> language = LanguageFromCode(code);
      if (!language) UsageError("--lang takes zh-CN, zh-TW or en, not '" + code + "'");
      options.Evaluation.Language = *language;
    } else if (argument == "--timeout") {
      const char* text = value();
      char* end = nullptr;
      const double seconds = std::strtod(text, &end);
      if (end == text || *end != '\0' || !(seconds >= 0) || seconds > 1e6)
        UsageError(std::string("--timeout takes a number of seconds from 0 to 1000000, not '") + text + "'");
      options.TimeoutSeconds = seconds;
    } else {
      UsageError("unknown option '" + argument + "'");
    }
  }
  if (!options.Expressions.empty() && !options.Files.empty())
    UsageError("-e and input files cannot be combined");
  if (version) {
    std::printf("%s %s\nengine: %s\ncode memory: %s\n", kProgram, kVersion,
                RoutineEngineName(RoutineEngine()).data(),
                quorvel::lowmem::CodeMemorySchemeName(quorvel::lowmem::CodeMemoryScheme()).data());
    std::exit(0);
  }
  return options;
}

// Reads lines of at most kMaxLineBytes bytes; the rest of a longer line is
// left in the stream for CopyRestOfLine, so memory stays bounded whatever
// the input. An input that begins with a byte-order mark is read in the
// encoding it names (UTF-8, UTF-16 or UTF-32, as the window reads its
// worksheet) and handed on as UTF-8; what does not decode becomes a byte
// that is not UTF-8, so that its line is reported rather than evaluated.
class TLineReader {
 public:
  explicit TLineReader(std::FILE* File) : file_(File) { ReadByteOrderMark(); }

  // The next line without its line break (and without a carriage return
  // before it); false at the end of the input. TooLong when the line goes
  // on beyond the bytes returned.
  bool Next(std::string& Line, bool& TooLong) {
    Line.clear();
    TooLong = false;
    int c = Get();
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = Get()) {
      if (Line.size() == kMaxLineBytes) {
        Unget(c);
        TooLong = true;
        return true;
      }
      Line += static_cast<char>(c);
    }
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return true;
  }

  // Copies the remainder of a long line to Out, returning its byte count.
  std::size_t CopyRestOfLine(std::FILE* Out) {
    std::size_t count = 0;
    for (int c = Get(); c != EOF && c != '\n'; c = Get(), ++count) std::putc(c, Out);
    return count;
  }

  bool Failed() const { return std::ferror(file_) != 0; }

 private:
  enum class TEncoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };
  static constexpr char kNotUtf8 = '\xFF';

  // Reads the first bytes as long as they may be the start of a mark (so
  // that a line typed on a terminal is not held back); those that are no
  // mark are read again.
  void ReadByteOrderMark() {
    struct TMark {
      std::string_view Bytes;
      TEncoding Encoding;
    };
    // The longer of two marks that start alike comes first.
    static constexpr TMark kMarks[] = {
        {std::string_view("\xFF\xFE\0\0", 4), TEncoding::Utf32Le},
        {std::string_view("\0\0\xFE\xFF", 4), TEncoding::Utf32Be},
        {"\xEF\xBB\xBF", TEncoding::Utf8},
        {"\xFF\xFE", TEncoding::Utf16Le},
        {"\xFE\xFF", TEncoding::Utf16Be},
    };
    const auto mayGrowIntoAMark = [&] {
      for (const TMark& mark : kMarks) {
        if (raw_.size() < mark.Bytes.size() && mark.Bytes.substr(0, raw_.size()) == raw_) return true;
      }
      return false;
    };
    while (mayGrowIntoAMark()) {
      const int c = std::getc(file_);
      if (c == EOF) break;
      raw_ += static_cast<char>(c);
    }
    for (const TMark& mark : kMarks) {
      if (std::string_view(raw_).substr(0, mark.Bytes.size()) == mark.Bytes) {
        raw_.erase(0, mark.Bytes.size());
        encoding_ = mark.Encoding;
        return;
      }
    }
  }

  int RawGet() {
    if (rawNext_ < raw_.size()) return static_cast<unsigned char>(raw_[rawNext_++]);
    return std::getc(file_);
  }

  // The next byte as UTF-8, or EOF.
  int Get() {
    if (next_ < pending_.size()) return static_cast<unsigned char>(pending_[next_++]);
    // UTF-8 past the mark is handed on byte for byte, straight from the
    // stream: only this thread reads it.
    if (encoding_ == TEncoding::Utf8 && rawNext_ >= raw_.size()) {
      if (!pending_.empty()) {
        pending_.clear();  // so that Unget keeps the byte read here
        next_ = 0;
      }
      return getc_unlocked(file_);
    }
    if (!Decode()) return EOF;
    return static_cast<unsigned char>(pending_[next_++]);
  }
  void Unget(int C) {
    if (next_ > 0)
      --next_;
    else
      pending_.insert(pending_.begin(), static_cast<char>(C));
  }

  // One code unit of Width bytes; nullopt at the end, or after a part of one.
  std::optional<char32_t> Unit(int Width, bool Little, bool& Partial) {
    char32_t unit = 0;
    for (int i = 0; i < Width; ++i) {
      const int c = RawGet();
      if (c == EOF) {
        Partial = i > 0;
        return std::nullopt;
      }
      unit = Little ? unit | static_cast<char32_t>(c) << (8 * i) : unit << 8 | static_cast<char32_t>(c);
    }
    return unit;
  }

  // Puts the next character's UTF-8 bytes into pending_; false at the end.
  bool Decode() {
    pending_.clear();
    next_ = 0;
    if (encoding_ == TEncoding::Utf8) {
      const int c = RawGet();
      if (c == EOF) return false;
      pending_ += static_cast<char>(c);
      return true;
    }
    const bool little = encoding_ == TEncoding::Utf16Le || encoding_ == TEncoding::Utf32Le;
    const int width = encoding_ == TEncoding::Utf16Le || encoding_ == TEncoding::Utf16Be ? 2 : 4;
    bool partial = false;
    std::optional<char32_t> unit = Unit(width, little, partial);
    if (!unit) {
      if (partial) pending_ += kNotUtf8;
      return partial;
    }
    char32_t c = *unit;
    if (width == 2 && c >= 0xD800 && c < 0xDC00) {
      const std::optional<char32_t> low = Unit(width, little, partial);
      if (!low || *low < 0xDC00 || *low >= 0xE000) {
        pending_ += kNotUtf8;  // a lone surrogate; what follows is read as it is
        if (low) AppendUtf8(*low);
        return true;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
    }
    AppendUtf8(c);
    return true;
  }

  void AppendUtf8(char32_t C) {
    if ((C >= 0xD800 && C < 0xE000) || C > 0x10FFFF)
      pending_ += kNotUtf8;
    else
      quorvel::AppendUtf8(pending_, C);
  }

  std::FILE* file_;
  TEncoding encoding_ = TEncoding::Utf8;
  std::string raw_;  // bytes read while looking for a mark
  std::size_t rawNext_ = 0;
  std::string pending_;  // UTF-8 bytes of the character being handed on
  std::size_t next_ = 0;
};

// Why Text cannot be a worksheet line, or "" when it can.
std::string RefusedText(const std::string& Text) {
  if (Text.find('\0') != std::string::npos) return "the line holds a NUL byte";
  if (const auto invalid = FirstInvalidUtf8Byte(Text))
    return "the line is not valid UTF-8 text (byte " + std::to_string(*invalid + 1) + ")";
  return {};
}

class TBatch {
 public:
  explicit TBatch(const TCliOptions& Options)
      : options_(Options), batch_(Options.Settings, Options.Evaluation, TimeLimit(Options)) {}

  // Starts a new worksheet: the lines that follow read none of the ones before.
  void BeginInput() { batch_.BeginWorksheet(); }

  void Run(TLineReader& Reader, const std::string& Source) {
    BeginInput();
    std::string line;
    bool tooLong = false;
    for (int number = 1; Reader.Next(line, tooLong); ++number) {
      if (tooLong) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        const std::size_t length = line.size() + Reader.CopyRestOfLine(stdout);
        std::putchar('\n');
        Fail(Source, number,
             "the line is " + std::to_string(length) + " bytes long; lines of more than " +
                 std::to_string(kMaxLineBytes) + " bytes are not evaluated");
        continue;
      }
      Evaluate(line, Source, number);
    }
  }

  void Evaluate(const std::string& Line, const std::string& Source, int Number) {
    if (const std::string refused = RefusedText(Line); !refused.empty()) {
      Print({Line});
      Fail(Source, Number, refused + "; it was not evaluated");
      return;
    }
    std::vector<std::uint8_t> code;
    const TLineEvaluation evaluation = batch_.Evaluate(Line, Number, options_.Listing ? &code : nullptr);
    Print(ApplyEvaluation({Line}, 0, evaluation, options_.Settings).Lines);
    if (!code.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: %s:%d: code of \"%s\"\n%s", kProgram, Source.c_str(), Number, Line.c_str(),
                   ListRoutine(code).c_str());
    }
    switch (evaluation.Outcome) {
      case TLineOutcome::Skipped:
      case TLineOutcome::Defined:
        break;
      case TLineOutcome::Result:
        if (!evaluation.Notice.empty()) Note(Source, Number, evaluation.Notice);
        break;
      case TLineOutcome::CompileError:
        // Error 0: a definition refused; the message says why.
        Fail(Source, Number,
             evaluation.ErrorCode == 0
                 ? "error: " + evaluation.Message
                 : "error " + std::to_string(evaluation.ErrorCode) + ": " + evaluation.Message);
        if (!evaluation.Notice.empty()) Note(Source, Number, evaluation.Notice);
        break;
      case TLineOutcome::Fault:
        Fail(Source, Number,
             evaluation.Fault != TRunFault::None
                 ? "floating-point exception: " + std::string(RunFaultName(evaluation.Fault))
                 : std::string("the compiler produced no routine"));
        break;
      case TLineOutcome::Stopped:
        Fail(Source, Number, "stopped: the line took longer than the time limit of " + SecondsText() + " s");
        break;
    }
  }

  void Fail(const std::string& Source, int Number, const std::string& Why) {
    std::fflush(stdout);  // keeps both streams in order when they share a terminal
    std::fprintf(stderr, "%s: %s:%d: %s\n", kProgram, Source.c_str(), Number, Why.c_str());
    failed_ = true;
  }

  // A remark on a line that was evaluated: it fails nothing.
  static void Note(const std::string& Source, int Number, const std::string& Text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s:%d: note: %s\n", kProgram, Source.c_str(), Number, Text.c_str());
  }

  // A whole input that could not be read (or not to its end).
  void FailInput(const std::string& Source, const std::string& Why) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, Source.c_str(), Why.c_str());
    failed_ = true;
  }

  bool Failed() const { return failed_; }

 private:
  static void Print(const std::vector<std::string>& Lines) {
    for (const std::string& line : Lines) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::putchar('\n');
    }
  }

  std::string SecondsText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%g", options_.TimeoutSeconds);
    return text;
  }

  static std::chrono::milliseconds TimeLimit(const TCliOptions& Options) {
    if (Options.TimeoutSeconds <= 0) return std::chrono::milliseconds(0);
    return std::max(std::chrono::milliseconds(std::llround(Options.TimeoutSeconds * 1000)),
                    std::chrono::milliseconds(1));
  }

  const TCliOptions& options_;
  TBatchEvaluation batch_;  // the current input's worksheet
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  TCliOptions options = ParseArguments(argc, argv);
  options.Evaluation.DecimalSeparator = LocaleDecimalSeparator();

  TBatch batch(options);
  if (!options.Expressions.empty()) {
    batch.BeginInput();
    for (std::size_t i = 0; i < options.Expressions.size(); ++i)
      batch.Evaluate(options.Expressions[i], "-e", static_cast<int>(i) + 1);
  } else {
    if (options.Files.empty()) options.Files.push_back("-");
    for (const std::string& name : options.Files) {
      const bool standardInput = name == "-";
      std::FILE* file = standardInput ? stdin : std::fopen(name.c_str(), "rb");
      const std::string source = standardInput ? "<stdin>" : name;
      if (file == nullptr) {
        batch.FailInput(source, std::strerror(errno));
        continue;
      }
      TLineReader reader(file);
      batch.Run(reader, source);
      if (reader.Failed()) batch.FailInput(source, std::string("reading stopped: ") + std::strerror(errno));
      if (!standardInput) std::fclose(file);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(errno));
    return 1;
  }
  return batch.Failed() ? 1 : 0;
}
