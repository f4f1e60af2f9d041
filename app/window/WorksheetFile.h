// The worksheet's file: where it is, whether this window may write it, and
// reading and writing it.
//
// One window writes a worksheet file: the first one holds a lock file
// beside it ("num.txt.lock"); a later window on the same file shows it but
// never writes it. A file that cannot be read as text is never written
// either: the window works on a new file beside it ("num-1.txt"). A file
// read as GB 18030 is kept as a backup ("num.txt.orig") before it is first
// written again, in UTF-8.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <memory>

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
  // False when another window holds the file.
  bool Writable() const { return writable_; }

  // Replaces the file with Text; false with the reason in Error.
  bool Save(const QString& Text, QString* Error);
  // Saves Text to NewPath, which from then on is the worksheet's file.
  bool SaveAs(const QString& NewPath, const QString& Text, QString* Error);

 private:
  enum class TLock { Taken, HeldElsewhere, Impossible };
  // Takes the lock of Path into Held, or tells who holds it (Holder, a
  // process id) or that no lock can be made there (a read-only folder).
  TLock Lock(const QString& Path, std::unique_ptr<QLockFile>* Held, qint64* Holder) const;
  void CreateEmpty(TOpened* Opened);
  bool WriteBackup(QString* Error);

  QString path_;
  std::unique_ptr<QLockFile> lock_;
  bool writable_ = true;
  QByteArray original_;  // the GB 18030 bytes until they are backed up
  bool converted_ = false;
  QString lineBreak_ = QStringLiteral("\r\n");  // the file's own: LF files stay LF
};

}  // namespace quorvel
