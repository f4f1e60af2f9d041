#include "WorksheetFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <algorithm>

#include "SafeFile.h"
#include "SheetLoader.h"
#include "TextFiles.h"
#include "UserDirectories.h"

namespace quorvel {
namespace {

const char* const kHeldElsewhere =
    QT_TRANSLATE_NOOP("quorvel::TWorksheetFile", "已在另一个Quorvel窗口中打开");

QString DataFolder() { return QString::fromStdString(UserDirectory(TUserDirectory::Data)); }

bool Exists(const QString& Path) {
  const QFileInfo file(Path);
  return file.exists() || file.isSymLink();
}

// A name is taken by a file, or by a window that holds it, or held it and
// was killed.
bool Taken(const QString& Path) { return Exists(Path) || Exists(Path + ".lock"); }

// Path itself when it is free, else the first free "name-N.suffix" beside it.
QString FreeNameBeside(const QString& Path) {
  if (!Taken(Path)) return Path;
  const QFileInfo file(Path);
  const QString suffix = file.suffix().isEmpty() ? QString() : "." + file.suffix();
  for (int n = 1;; ++n) {
    const QString candidate =
        file.dir().filePath(QString("%1-%2%3").arg(file.completeBaseName()).arg(n).arg(suffix));
    if (!Taken(candidate)) return candidate;
  }
}

// The files "name-N.suffix" beside Path, newest first.
QStringList NumberedFilesBeside(const QString& Path) {
  const QFileInfo file(Path);
  const QString suffix =
      file.suffix().isEmpty() ? QString() : "\\." + QRegularExpression::escape(file.suffix());
  const QRegularExpression numbered("^" + QRegularExpression::escape(file.completeBaseName()) + "-[0-9]+" +
                                    suffix + "$");
  QFileInfoList found;
  for (const QFileInfo& entry : file.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (numbered.match(entry.fileName()).hasMatch()) found << entry;
  }
  std::stable_sort(found.begin(), found.end(), [](const QFileInfo& A, const QFileInfo& B) {
    return A.lastModified() > B.lastModified();
  });
  QStringList paths;
  for (const QFileInfo& entry : found) paths << entry.absoluteFilePath();
  return paths;
}

// A worksheet the window would hold in more than ten times its file's size
// is not opened in it; a small one always is, whatever its lines (the
// window's own memory is larger than its share then). Why not, or "".
QString TooHeavyForTheWindow(const TTextFile& File) {
  constexpr qint64 kAlwaysOpened = 64 * 1024 * 1024;
  const qint64 needed = TSheetLoader::WindowBytes(File.Text);
  if (needed <= kAlwaysOpened || needed <= 10 * File.Size) return {};
  const QLocale locale;
  return TWorksheetFile::tr("它的%1行在窗口中约需%2，超过文件大小的十倍；请用quorvel-cli计算它")
      .arg(locale.toString(File.Text.count(QLatin1Char('\n')) + 1),
           locale.formattedDataSize(needed, 0, QLocale::DataSizeIecFormat));
}

}  // namespace

QString TWorksheetFile::DefaultPath() { return DataFolder() + "/num.txt"; }
QString TWorksheetFile::ReadmePath() { return DataFolder() + "/readme.txt"; }

TWorksheetFile::TWorksheetFile(const QString& Path) : path_(QFileInfo(Path).absoluteFilePath()) {}

TWorksheetFile::~TWorksheetFile() = default;

TWorksheetFile::TLock TWorksheetFile::Lock(const QString& Path, std::unique_ptr<QLockFile>* Held,
                                           qint64* Holder) const {
  auto lock = std::make_unique<QLockFile>(Path + ".lock");
  // Held for the window's whole life: only a holder that is gone (a crash,
  // kill -9) makes it stale.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    *Held = std::move(lock);
    return TLock::Taken;
  }
  if (lock->error() != QLockFile::LockFailedError) return TLock::Impossible;
  QString host, application;
  if (!lock->getLockInfo(Holder, &host, &application)) *Holder = 0;
  return TLock::HeldElsewhere;
}

TWorksheetFile::TOpened TWorksheetFile::Open(bool Load) {
  TOpened opened;
  qint64 holder = 0;
  if (Lock(path_, &lock_, &holder) == TLock::HeldElsewhere) {
    writable_ = false;
    const TTextFile file = ReadTextFile(path_, kMaxFileBytes);
    const QString tooHeavy =
        Load && file.Status == TTextFile::TStatus::Read ? TooHeavyForTheWindow(file) : QString();
    if (Load && file.Status == TTextFile::TStatus::Read && tooHeavy.isEmpty()) opened.Text = file.Text;
    opened.Message = tr("工作表%1已在另一个Quorvel窗口（进程%2）中打开。本窗口不保存它，但仍可计算其中的行。")
                         .arg(path_)
                         .arg(holder);
    if (!tooHeavy.isEmpty()) opened.Message += "\n\n" + tooHeavy;
    opened.Standing = tr("工作表已在另一窗口打开，不保存");
    return opened;
  }
  // The lock holder is the only writer: what a write left behind is stale.
  RemoveStaleTemporaries(QFile::encodeName(path_).toStdString(), std::chrono::seconds(0));

  const TTextFile file = ReadTextFile(path_, kMaxFileBytes);
  switch (file.Status) {
    case TTextFile::TStatus::Read:
      if (Load) {
        if (const QString tooHeavy = TooHeavyForTheWindow(file); !tooHeavy.isEmpty()) {
          OpenStandIn(tooHeavy, Load, &opened);
          break;
        }
        opened.Text = file.Text;
      }
      lineBreak_ = file.LineBreak;
      converted_ = file.Converted;
      original_ = file.Bytes;
      Remember(file.Digest, file.Stamp);
      break;
    case TTextFile::TStatus::Missing:
      if (Load) CreateEmpty(&opened);
      break;
    case TTextFile::TStatus::Unreadable:
      OpenStandIn(file.Error, Load, &opened);
      break;
  }
  return opened;
}

// The worksheet's file cannot be read: the work of an earlier start that
// met the same file goes on in its "num-N.txt"; only when there is none is
// a fresh one begun.
void TWorksheetFile::OpenStandIn(const QString& Reason, bool Load, TOpened* Opened) {
  const QString unreadable = path_;
  lock_.reset();
  for (const QString& candidate : NumberedFilesBeside(unreadable)) {
    std::unique_ptr<QLockFile> lock;
    qint64 holder = 0;
    if (Lock(candidate, &lock, &holder) == TLock::HeldElsewhere) continue;
    const TTextFile earlier = ReadTextFile(candidate, kMaxFileBytes);
    if (earlier.Status != TTextFile::TStatus::Read || (Load && !TooHeavyForTheWindow(earlier).isEmpty()))
      continue;
    path_ = candidate;
    lock_ = std::move(lock);
    converted_ = earlier.Converted;
    original_ = earlier.Bytes;
    Remember(earlier.Digest, earlier.Stamp);
    if (Load) Opened->Text = earlier.Text;
    Opened->Message = tr("无法读取工作表%1：%2。\n该文件保持原样。本窗口打开此前保存在%3中的工作。")
                          .arg(unreadable, Reason, path_);
    Opened->Standing =
        tr("%1无法读取，使用%2").arg(QFileInfo(unreadable).fileName(), QFileInfo(path_).fileName());
    return;
  }
  path_ = FreeNameBeside(unreadable);
  qint64 holder = 0;
  Lock(path_, &lock_, &holder);
  Opened->Message = tr("无法读取工作表%1：%2。\n该文件保持原样。本窗口从空白工作表开始，保存在%3。")
                        .arg(unreadable, Reason, path_);
  Opened->Standing =
      tr("%1无法读取，使用%2").arg(QFileInfo(unreadable).fileName(), QFileInfo(path_).fileName());
  if (Load) CreateEmpty(Opened);
}

// A missing worksheet file is made at once, so that a folder or a file name
// that cannot be written shows up at the start.
void TWorksheetFile::CreateEmpty(TOpened* Opened) {
  QString reason;
  TWrittenFile written;
  if (WriteTextFile(path_, QString(), &reason, QStringLiteral("\r\n"), &written)) {
    Remember(written.Digest, written.Stamp);
    return;
  }
  if (!Opened->Message.isEmpty()) Opened->Message += "\n\n";
  Opened->Message += tr("无法创建工作表%1：%2").arg(path_, reason);
}

bool TWorksheetFile::WriteBackup(QString* Error) {
  if (!converted_) return true;
  const QString backup = FreeNameBeside(path_ + ".orig");
  const std::string reason =
      ReplaceWholeFile(QFile::encodeName(backup).toStdString(), original_.toStdString());
  if (!reason.empty()) {
    *Error = tr("无法写入GB 18030文件的备份%1：%2").arg(backup, QString::fromStdString(reason));
    return false;
  }
  converted_ = false;
  original_.clear();
  return true;
}

bool TWorksheetFile::PrepareSave(QString* Error) {
  if (!writable_) {
    *Error = tr(kHeldElsewhere);
    return false;
  }
  keptAside_.clear();
  return KeepTheirsAside(Error) && WriteBackup(Error);
}

bool TWorksheetFile::Save(const TSharedText& Text, QString* Error) {
  if (!PrepareSave(Error)) return false;
  TWrittenFile written;
  if (!WriteSheetText(path_, Text, Error, lineBreak_, &written)) return false;
  Remember(written.Digest, written.Stamp);
  return true;
}

void TWorksheetFile::Remember(const QByteArray& Digest, const TFileStamp& Stamp) {
  seen_ = {true, Stamp, Digest};
  theirBytes_.clear();
  theirText_.reset();
}

bool TWorksheetFile::ChangedOnDisk() {
  if (!seen_.Known) return false;
  TFileStamp now;
  if (!StampOfFile(QFile::encodeName(path_).toStdString(), &now)) return false;
  if (now == seen_.Stamp) return !theirBytes_.isEmpty() || theirText_;
  TFileBytes disk = ReadWholeFile(QFile::encodeName(path_).toStdString(), kMaxFileBytes);
  if (disk.Status != TFileBytes::TStatus::Read) return false;  // no version that can be kept
  // One copy of the file's bytes at a time, and no earlier version beside
  // them: a large sheet's document is still in memory meanwhile.
  QByteArray bytes = QByteArray::fromStdString(disk.Bytes);
  std::string().swap(disk.Bytes);
  theirBytes_.clear();
  theirText_.reset();
  const QByteArray digest = ContentDigest(bytes);
  seen_.Stamp = disk.Stamp;
  if (digest == seen_.Digest) return false;  // touched, or written again as it was
  const TTextFile file = DecodeTextFile(bytes);
  // A version too large for the window is not shown; like one that is not
  // text, it is kept aside at the next save.
  if (file.Status == TTextFile::TStatus::Read && TooHeavyForTheWindow(file).isEmpty()) theirText_ = file.Text;
  theirBytes_ = std::move(bytes);
  return true;
}

// The stamp is already theirs: ChangedOnDisk took it as it read them.
void TWorksheetFile::AcceptTheirs() {
  if (!theirBytes_.isEmpty() || theirText_) Remember(ContentDigest(theirBytes_), seen_.Stamp);
  converted_ = false;
  original_.clear();
}

QString TWorksheetFile::ConflictName() const {
  return FreeNameBeside(path_ + ".conflict-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
}

// The version another program wrote goes beside the file before the
// window's own replaces it.
bool TWorksheetFile::KeepTheirsAside(QString* Error) {
  if (!ChangedOnDisk()) return true;
  const QString aside = ConflictName();
  const std::string reason = ReplaceWholeFile(QFile::encodeName(aside).toStdString(),
                                              std::string_view(theirBytes_.constData(), theirBytes_.size()));
  if (!reason.empty()) {
    *Error = tr("无法保留其他程序写入的版本%1：%2").arg(aside, QString::fromStdString(reason));
    return false;
  }
  keptAside_ = aside;
  return true;
}

bool TWorksheetFile::SaveAs(const QString& NewPath, const TSharedText& Text, QString* Error) {
  const QString path = QFileInfo(NewPath).absoluteFilePath();
  if (path == path_) return Save(Text, Error);
  std::unique_ptr<QLockFile> newLock;
  qint64 holder = 0;
  if (Lock(path, &newLock, &holder) == TLock::HeldElsewhere) {
    *Error = tr(kHeldElsewhere);
    return false;
  }
  TWrittenFile written;
  if (!WriteSheetText(path, Text, Error, lineBreak_, &written)) return false;
  // The old file stays as it was: no backup of it is needed any more.
  path_ = path;
  lock_ = std::move(newLock);
  writable_ = true;
  converted_ = false;
  original_.clear();
  Remember(written.Digest, written.Stamp);
  return true;
}

}  // namespace quorvel
