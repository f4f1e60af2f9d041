/*
 * Finds the program's folder under the XDG base for the requested kind. It tries the XDG variable,
 * then the home folder from HOME or the account database, then the current directory. It appends
 * "quorvel", creates the folder with its parents, and returns the path.
 */
#include "UserDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quorvel {
namespace {

std::string HomeDirectory() {
  // An empty HOME is treated as unset, and the account database is asked instead.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  const passwd* account = ::getpwuid(::getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

}  // namespace

std::string UserDirectory(TUserDirectory Which) {
  const bool config = Which == TUserDirectory::Config;
  std::filesystem::path directory;
  const char* xdg = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
  // Only an absolute value counts: a value such as "cfg" falls through to the home folder.
  if (xdg != nullptr && xdg[0] == '/') {
    directory = xdg;
  } else if (const std::string home = HomeDirectory(); !home.empty()) {
    directory = std::filesystem::path(home) / (config ? ".config" : ".local/share");
  } else {
    directory = ".";  // an account without a home: nowhere better
  }
  directory /= "quorvel";
  // Errors are discarded: a folder that cannot be made surfaces at the first write into it.
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  return directory.string();
}

}  // namespace quorvel
