// The window's command line: quorvel [--help | --version] [FILE].
//
// Parsed before the QApplication exists, so that --help, --version and a
// usage error are answered without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct TWindowCommandLine {
  enum class TAction { Run, ShowHelp, ShowVersion, UsageError };
  TAction Action = TAction::Run;
  // The worksheet to open and save instead of the default one.
  std::optional<std::string> WorksheetFile;
  std::string Error;  // what was wrong, for UsageError
};

// Arguments without the program name. A FILE that starts with "-" follows "--".
TWindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& Arguments);

// The text of --help.
extern const char* const kWindowHelp;
// The one-line usage printed after a usage error.
extern const char* const kWindowUsageLine;

}  // namespace quorvel
