#include "WorksheetFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include "SafeFile.h"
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
    if (Load && file.Status == TTextFile::TStatus::Read) opened.Text = file.Text;
    opened.Message = tr("工作表%1已在另一个Quorvel窗口（进程%2）中打开。本窗口不保存它，但仍可计算其中的行。")
                         .arg(path_)
                         .arg(holder);
    opened.Standing = tr("工作表已在另一窗口打开，不保存");
    return opened;
  }
  // The lock holder is the only writer: what a write left behind is stale.
  RemoveStaleTemporaries(QFile::encodeName(path_).toStdString(), std::chrono::seconds(0));

  const TTextFile file = ReadTextFile(path_, kMaxFileBytes);
  switch (file.Status) {
    case TTextFile::TStatus::Read:
      if (Load) opened.Text = file.Text;
      lineBreak_ = file.LineBreak;
      converted_ = file.Converted;
      original_ = file.Bytes;
      break;
    case TTextFile::TStatus::Missing:
      if (Load) CreateEmpty(&opened);
      break;
    case TTextFile::TStatus::Unreadable: {
      const QString unreadable = path_;
      path_ = FreeNameBeside(path_);
      lock_.reset();
      Lock(path_, &lock_, &holder);
      opened.Message = tr("无法读取工作表%1：%2。\n该文件保持原样。本窗口从空白工作表开始，保存在%3。")
                           .arg(unreadable, file.Error, path_);
      if (Load) CreateEmpty(&opened);
      break;
    }
  }
  return opened;
}

// A missing worksheet file is made at once, so that a folder or a file name
// that cannot be written shows up at the start.
void TWorksheetFile::CreateEmpty(TOpened* Opened) {
  QString reason;
  if (WriteTextFile(path_, QString(), &reason)) return;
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

bool TWorksheetFile::Save(const QString& Text, QString* Error) {
  if (!writable_) {
    *Error = tr(kHeldElsewhere);
    return false;
  }
  return WriteBackup(Error) && WriteTextFile(path_, Text, Error, lineBreak_);
}

bool TWorksheetFile::SaveAs(const QString& NewPath, const QString& Text, QString* Error) {
  const QString path = QFileInfo(NewPath).absoluteFilePath();
  if (path == path_) return Save(Text, Error);
  std::unique_ptr<QLockFile> newLock;
  qint64 holder = 0;
  if (Lock(path, &newLock, &holder) == TLock::HeldElsewhere) {
    *Error = tr(kHeldElsewhere);
    return false;
  }
  if (!WriteTextFile(path, Text, Error, lineBreak_)) return false;
  // The old file stays as it was: no backup of it is needed any more.
  path_ = path;
  lock_ = std::move(newLock);
  writable_ = true;
  converted_ = false;
  original_.clear();
  return true;
}

}  // namespace quorvel
