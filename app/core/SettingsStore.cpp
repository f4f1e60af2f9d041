#include "SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace quorvel {

namespace {

std::string SystemReason(const std::string& Path, int Error) { return Path + ": " + std::strerror(Error); }

bool SameIgnoringCase(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

std::string Trim(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r") - first + 1);
}

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// The file's text as UTF-8: a leading byte-order mark selects UTF-8 or
// UTF-16 (either byte order); without one the bytes are taken as UTF-8.
std::string DecodeText(const std::string& Bytes) {
  const auto starts = [&](const char* Mark) { return Bytes.rfind(Mark, 0) == 0; };
  if (starts("\xEF\xBB\xBF")) return Bytes.substr(3);
  const bool little = starts("\xFF\xFE");
  if (!little && !starts("\xFE\xFF")) return Bytes;
  std::string text;
  char32_t high = 0;
  for (std::size_t i = 2; i + 1 < Bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(Bytes[i]), b1 = static_cast<unsigned char>(Bytes[i + 1]);
    const char32_t unit = little ? (b1 << 8 | b0) : (b0 << 8 | b1);
    if (unit >= 0xD800 && unit < 0xDC00) {
      high = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      if (high != 0) AppendUtf8(text, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else {
      AppendUtf8(text, unit);
      high = 0;
    }
  }
  return text;
}

// The whole file into Bytes; 0, or the errno value of the failure.
int ReadFile(const std::string& Path, std::string& Bytes) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[4096];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    Bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return error;
}

bool WriteAll(int Fd, const std::string& Text) {
  std::size_t done = 0;
  while (done < Text.size()) {
    const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TSettingsStore::TSettingsStore(std::string Path) : path_(std::move(Path)) {}

std::string TSettingsStore::DefaultPath() {
  std::filesystem::path directory;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* account = ::getpwuid(::getuid());
    home = account != nullptr ? account->pw_dir : nullptr;
  }
  if (xdg != nullptr && xdg[0] == '/') {
    directory = xdg;  // a relative value is ignored, as the XDG rules ask
  } else if (home != nullptr && home[0] != '\0') {
    directory = std::filesystem::path(home) / ".config";
  } else {
    directory = ".";  // no home at all: the current directory
  }
  directory /= "quorvel";
  std::error_code ignored;  // a directory that cannot be made shows up at the first write
  std::filesystem::create_directories(directory, ignored);
  return (directory / "options.ini").string();
}

bool TSettingsStore::FileExists() const { return ::access(path_.c_str(), F_OK) == 0; }

bool TSettingsStore::LoadOnce() {
  if (loaded_) return true;
  std::string bytes;
  if (const int error = ReadFile(path_, bytes); error != 0) {
    if (error == ENOENT || error == ENOTDIR) return loaded_ = true;  // no file yet: every key absent
    lastError_ = SystemReason(path_, error);
    return false;
  }
  std::istringstream lines(DecodeText(bytes));
  // Values written while the file could not be read stay in force.
  auto written = std::move(values_);
  values_.clear();
  bool inOption = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
      inOption = SameIgnoringCase(Trim(trimmed.substr(1, trimmed.size() - 2)), "option");
      if (inOption) continue;
    }
    const auto equals = line.find('=');
    if (inOption && equals != std::string::npos && trimmed.front() != ';') {
      values_.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    } else if (!inOption) {
      otherText_ += line + "\n";
    }
  }
  for (auto& [key, value] : written) {
    if (std::string* old = Find(key)) {
      *old = std::move(value);
    } else {
      values_.emplace_back(key, std::move(value));
    }
  }
  return loaded_ = true;
}

std::string* TSettingsStore::Find(const std::string& Key) {
  for (auto& [key, value] : values_) {
    if (SameIgnoringCase(key, Key)) return &value;
  }
  return nullptr;
}

std::string TSettingsStore::Read(const std::string& Key) {
  LoadOnce();
  const std::string* value = Find(Key);
  return value != nullptr ? *value : std::string();
}

bool TSettingsStore::Write(const std::string& Key, const std::string& Value) {
  const std::string key = Trim(Key);
  if (key.empty() || key.find_first_of("=\r\n") != std::string::npos ||
      Value.find_first_of("\r\n") != std::string::npos) {
    lastError_ = path_ + ": the key \"" + Key + "\" or its value cannot be stored in the file";
    return false;
  }
  const bool loaded = LoadOnce();
  if (std::string* value = Find(key)) {
    *value = Trim(Value);
  } else {
    values_.emplace_back(key, Trim(Value));
  }
  return loaded && Save();
}

// Writes the whole file into a temporary file beside it and renames that
// over the old one: a reader, or the next start after an abrupt end, sees
// either the old file or the new one, never a part of it.
bool TSettingsStore::Save() {
  std::string text = "[option]\n";
  for (const auto& [key, value] : values_) text += key + "=" + value + "\n";
  if (!otherText_.empty()) text += "\n" + otherText_;

  std::string temporary = path_ + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    lastError_ = SystemReason(path_, errno);
    return false;
  }
  struct stat old {};
  ::fchmod(fd, ::stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    lastError_ = SystemReason(path_, written ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
  }
  lastError_.clear();
  return true;
}

std::optional<int> TSettingsStore::ReadInteger(const std::string& Key) {
  const std::string text = Read(Key);
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  const bool digitsOnly = text.find_first_not_of("+-0123456789") == std::string::npos;
  if (!digitsOnly || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<int>(value);
}

bool TSettingsStore::ReadSwitch(const std::string& Key) { return Read(Key) == "0"; }

bool TSettingsStore::WriteSwitch(const std::string& Key, bool On) { return Write(Key, On ? "0" : "1"); }

}  // namespace quorvel
