// Whole-file reads and writes that never hang on a special file, never grow
// without bound, and never leave a half-written file behind.
//
// A file is replaced by writing a temporary file in its folder, flushing it
// to the disk and renaming it over the old one, so that a reader, or the
// next start after a crash or a kill, sees either the old file or the new
// one. The temporary files are hidden and named after the file
// (".num.txt.saving-Ab12Cd"); those that an interrupted write left behind
// are removed by RemoveStaleTemporaries.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

// A file's size and modification time (in nanoseconds): a write by another
// program changes them. A rename keeps them with the file.
struct TFileStamp {
  std::int64_t Size = 0;
  std::int64_t Modified = 0;
  bool operator==(const TFileStamp&) const = default;
};

// The stamp of the regular file at Path (a link is followed) as it is now;
// false when there is none.
bool StampOfFile(const std::string& Path, TFileStamp* Stamp);

struct TFileBytes {
  enum class TStatus {
    Read,     // Bytes holds the whole file
    Missing,  // no file at the path (nor the folder)
    Failed,   // Reason says why
  };
  // Why a file that is there was refused, for wording the reason anew.
  enum class TRefusal {
    None,        // not refused (or the system failed: Reason is its own)
    NotRegular,  // a FIFO, device or socket (a folder is the system's EISDIR)
    TooLarge,    // more bytes than the limit
  };
  TStatus Status = TStatus::Failed;
  TRefusal Refusal = TRefusal::None;
  std::string Bytes;
  // Of the file as it was opened, before it was read: a write by someone
  // else while it was read, or after, gives another stamp.
  TFileStamp Stamp;
  // The system's reason, or that the file is not a regular file or is
  // larger than the limit.
  std::string Reason;
};

// Reads the regular file at Path (a link is followed) if it holds at most
// MaxBytes bytes. A FIFO, a device, a socket or a folder is refused
// without waiting for it.
TFileBytes ReadWholeFile(const std::string& Path, std::size_t MaxBytes);

// Replaces the file at Path by Bytes as a whole, or leaves it as it was.
// The file keeps its mode; a new one gets 0644. A symbolic link stays a
// link: the file it leads to is replaced, in that file's folder. Returns ""
// or the system's reason.
std::string ReplaceWholeFile(const std::string& Path, std::string_view Bytes);
// The same for bytes made a part at a time, so that the whole file never
// needs to be in memory at once: NextPart gives the next part, and an empty
// one after the last. The parts it gives stay valid until it is called
// again.
// Written, when given, receives the new file's stamp as it was written: a
// change by someone else once it is in place, however soon, gives another.
std::string ReplaceWholeFile(const std::string& Path, const std::function<std::string_view()>& NextPart,
                             TFileStamp* Written = nullptr);

// Removes the temporary files that writes of Path left behind and that are
// at least MinimumAge old (a younger one may belong to a write still
// running in another process).
void RemoveStaleTemporaries(const std::string& Path, std::chrono::seconds MinimumAge);

}  // namespace quorvel
