// A test's own window program (quorvel-typist, quorvel-driven) running in a
// child process: its standard output read as it comes, its standard input
// written to if asked for, signals sent to it, and killed with the test if
// still running then. Also the settings and folders such a window starts
// with.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

class TChildProgram {
 public:
  // Runs Program Worksheet Options...; Input: a pipe to its standard input.
  TChildProgram(const std::string& Program, const std::filesystem::path& Worksheet,
                const std::vector<std::string>& Options, bool Input) {
    int in[2] = {-1, -1};
    int out[2];
    if ((Input && ::pipe(in) != 0) || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (Input) ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      for (const int fd : {in[0], in[1], out[0], out[1]})
        if (fd >= 0) ::close(fd);
      std::vector<std::string> arguments = {Program, Worksheet.string()};
      arguments.insert(arguments.end(), Options.begin(), Options.end());
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (Input) ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~TChildProgram() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }
  TChildProgram(const TChildProgram&) = delete;
  TChildProgram& operator=(const TChildProgram&) = delete;

  // Appends what the program wrote within Milliseconds to Output(); false
  // when nothing came (or its output is closed).
  bool ReadSome(int Milliseconds) {
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, Milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_text_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  std::string& Output() { return output_text_; }
  bool Write(const std::string& Text) {
    return ::write(input_, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
  }
  void Signal(int Number) { ::kill(pid_, Number); }
  // The wait status once it has ended; what it wrote up to then is read.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    while (ReadSome(0)) {
    }
    return status;
  }
  // The wait status, or nullopt when it is still running after Time.
  std::optional<int> Wait(std::chrono::milliseconds Time) {
    const auto end = std::chrono::steady_clock::now() + Time;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The most resident memory it has held so far, in bytes.
  long PeakBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool ended_ = false;
  std::string output_text_;
};

// Points the window's settings and data folders into Folder and writes the
// settings it starts with there: results stay on their line, no question
// at the first save. Returns the settings file.
inline std::filesystem::path PrepareWindowFolders(const std::filesystem::path& Folder) {
  namespace fs = std::filesystem;
  const fs::path settings = Folder / "config" / "quorvel" / "options.ini";
  fs::create_directories(settings.parent_path());
  fs::create_directories(Folder / "data" / "quorvel");
  std::ofstream(settings, std::ios::binary)
      << "[option]\nprecision=0\nsave=0\ncopy=1\ncoop=1\ntop=1\nfont=12\n";
  ::setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return settings;
}

}  // namespace quorvel::test
