// The user's own folders for the program's files, after the XDG rules:
// settings in $XDG_CONFIG_HOME/quorvel (~/.config/quorvel), the worksheet
// and the help text in $XDG_DATA_HOME/quorvel (~/.local/share/quorvel).
// The current directory is used only by an account without a home folder:
// a launcher starts programs in the home folder, where a file of the same
// name may be anything.
#pragma once

#include <string>

namespace quorvel {

enum class TUserDirectory { Config, Data };

// The folder, created (with its parents) when missing. A relative value of
// the variable is ignored, as the XDG rules ask. A folder that cannot be
// made shows up at the first write into it.
std::string UserDirectory(TUserDirectory Which);

}  // namespace quorvel
