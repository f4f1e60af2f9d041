// Runs a built program as a separate process, with input, environment and
// working directory of the test's choosing, and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

inline std::string ReadAll(const std::filesystem::path& Path) {
  std::ifstream file(Path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct TRun {
  int Status = -1;  // the exit status, or 128 + the signal that ended it
  std::string Out;
  std::string Err;
};

// A variable to set, or to remove when its value is nullopt.
using TEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs Program with Arguments and Input on standard input, in Directory and the
// C.UTF-8 locale, with the changes of Environment applied last.
inline TRun RunProgram(const std::string& Program, const std::filesystem::path& Directory,
                       const std::vector<std::string>& Arguments, const std::string& Input = "",
                       const TEnvironment& Environment = {}) {
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / ("quorvel-run-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::ofstream(scratch / "in", std::ios::binary) << Input;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open((scratch / "in").c_str(), O_RDONLY), 0);
    ::dup2(::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (::chdir(Directory.c_str()) != 0) ::_exit(127);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& [name, value] : Environment) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::vector<char*> argv{const_cast<char*>(Program.c_str())};
    for (const auto& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(Program.c_str(), argv.data());
    ::_exit(127);
  }
  TRun run;
  int status = 0;
  ::waitpid(child, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = ReadAll(scratch / "out");
  run.Err = ReadAll(scratch / "err");
  fs::remove_all(scratch);
  return run;
}

}  // namespace quorvel::test
