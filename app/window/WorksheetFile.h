// The worksheet's file: where it is, whether this window may write it, and
// reading and writing it.
//
// One window writes a worksheet file: the first one holds a lock file
// beside it ("num.txt.lock"); a later window on the same file shows it but
// never writes it. A file that cannot be read as text is never written
// either: the window works on the newest readable file beside it that an
// earlier start made for the same reason ("num-N.txt"), or on a new one
// ("num-1.txt") when there is none. Nor is a file the window would hold in
// more than ten times its size (very many very short lines): it is left
// the same way. A file read as GB 18030 is kept as a backup
// ("num.txt.orig") before it is first written again, in UTF-8.
//
// The file may be changed by other programs while the window is open. The
// version last read or written here is remembered (size, modification time
// and a digest of its bytes); a save never replaces a version nobody saw:
// it is kept beside the file first ("num.txt.conflict-<date-time>").
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>

#include "MultipleUndo.h"
#include "TextFiles.h"

class QLockFile;

namespace quorvel {

class TWorksheetFile {
  Q_DECLARE_TR_FUNCTIONS(quorvel::TWorksheetFile)

 public:
  // Larger files are not read.
  static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

  // "num.txt" in the user's data folder ($XDG_DATA_HOME/quorvel, or
  // ~/.local/share/quorvel), which is created when missing.
  static QString DefaultPath();
  // "readme.txt", the help page's text, in the same folder.
  static QString ReadmePath();

  // Path is made absolute against the current directory once, here.
  explicit TWorksheetFile(const QString& Path);
  ~TWorksheetFile();

  struct TOpened {
    QString Text;      // what the worksheet shows: the file's lines when Load, else nothing
    QString Message;   // for a message box; "" when all went well
    QString Standing;  // for the status pane as long as the window lives; "" when none
  };
  // Takes the lock and reads the file. With Load (the "save" setting) the
  // lines are shown and a missing file is created at once.
  TOpened Open(bool Load);

  const QString& Path() const { return path_; }
  // The line break the file was read with ("\r\n" for a new one).
  const QString& LineBreak() const { return lineBreak_; }
  // False when another window holds the file.
  bool Writable() const { return writable_; }

  // Replaces the file with Text; false with the reason in Error. A version
  // on disk that the window never saw is kept aside first (KeptAside says
  // where until the next save).
  bool Save(const TSharedText& Text, QString* Error);
  const QString& KeptAside() const { return keptAside_; }
  // Save in two steps, for a save whose writing runs on another thread:
  // PrepareSave does what must come before the file is replaced (false
  // with the reason in Error), Saved records the file then written (as
  // WriteTextFile gives it).
  bool PrepareSave(QString* Error);
  void Saved(const TWrittenFile& Written) { Remember(Written.Digest, Written.Stamp); }

  // True when the file on disk is a version the window has not seen (one
  // that another program wrote); TheirText then holds it when it is text.
  // A file that is gone or is no longer a file is no version to lose.
  bool ChangedOnDisk();
  const std::optional<QString>& TheirText() const { return theirText_; }
  // The version on disk is now the one the window shows.
  void AcceptTheirs();
  // A free name beside the file for a version of it kept aside.
  QString ConflictName() const;
  // Saves Text to NewPath, which from then on is the worksheet's file.
  bool SaveAs(const QString& NewPath, const TSharedText& Text, QString* Error);

 private:
  enum class TLock { Taken, HeldElsewhere, Impossible };
  // Takes the lock of Path into Held, or tells who holds it (Holder, a
  // process id) or that no lock can be made there (a read-only folder).
  TLock Lock(const QString& Path, std::unique_ptr<QLockFile>* Held, qint64* Holder) const;
  void OpenStandIn(const QString& Reason, bool Load, TOpened* Opened);
  void CreateEmpty(TOpened* Opened);
  bool WriteBackup(QString* Error);
  bool KeepTheirsAside(QString* Error);
  // The version now on disk is one the window saw: it read or wrote these
  // bytes, and the file had this stamp then.
  void Remember(const QByteArray& Digest, const TFileStamp& Stamp);

  struct TSeen {
    bool Known = false;
    TFileStamp Stamp;
    QByteArray Digest;
  };

  QString path_;
  std::unique_ptr<QLockFile> lock_;
  bool writable_ = true;
  QByteArray original_;  // the GB 18030 bytes until they are backed up
  bool converted_ = false;
  TSeen seen_;
  QByteArray theirBytes_;  // the unseen version, as ChangedOnDisk found it
  std::optional<QString> theirText_;
  QString keptAside_;
  QString lineBreak_ = QStringLiteral("\r\n");  // the file's own: LF files stay LF
};

}  // namespace quorvel
