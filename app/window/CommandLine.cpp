/*
 * Reads the window program's arguments into an action, a worksheet file or a usage error, and
 * keeps the help and usage texts for the caller to print. The arguments are read once, left to
 * right, and the first error ends the parse, dropping anything found before it.
 */
#include "CommandLine.h"

namespace quorvel {

const char* const kWindowHelp =
    "Usage: quorvel [OPTION]... [FILE]\n"
    "Opens the Quorvel worksheet calculator: type an arithmetic expression on\n"
    "any line and press Enter to write its result after it.\n"
    "\n"
    "  FILE       the worksheet to open and save instead of the default one\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Use -- before a FILE whose name starts with \"-\". Qt's own command-line\n"
    "options are not taken; set Qt's environment variables instead.\n"
    "Exit status: 0 when the window was closed, 2 for a usage error.\n";

const char* const kWindowUsageLine = "Usage: quorvel [--help | --version] [FILE]\n";

namespace {

TWindowCommandLine UsageError(std::string Error) {
  TWindowCommandLine result;
  result.Action = TWindowCommandLine::TAction::UsageError;
  result.Error = std::move(Error);
  return result;
}

}  // namespace

TWindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& Arguments) {
  TWindowCommandLine result;
  bool onlyFiles = false;
  for (const std::string& argument : Arguments) {
    // After "--" every argument is a file name, even "-x"; before it a lone "-" counts as an
    // option and is refused as unknown.
    const bool isOption = !onlyFiles && !argument.empty() && argument[0] == '-';
    if (isOption && argument == "--") {
      onlyFiles = true;
    } else if (isOption && (argument == "--help" || argument == "-h")) {
      result.Action = TWindowCommandLine::TAction::ShowHelp;
    } else if (isOption && argument == "--version") {
      // Help wins whatever the order: "--help --version" and "--version --help" both show help.
      if (result.Action == TWindowCommandLine::TAction::Run)
        result.Action = TWindowCommandLine::TAction::ShowVersion;
    } else if (isOption) {
      return UsageError("unknown option '" + argument + "'");
    } else if (argument.empty()) {
      return UsageError("the worksheet's file name is empty");
    } else if (result.WorksheetFile) {
      // A second file is an error rather than replacing the first.
      return UsageError("only one worksheet file can be given, not also '" + argument + "'");
    } else {
      result.WorksheetFile = argument;
    }
  }
  return result;
}

}  // namespace quorvel
