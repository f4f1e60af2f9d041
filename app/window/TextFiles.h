// The worksheet's and the help page's text files.
//
// Files are written in UTF-8, each line ended by CR LF unless the caller
// names another line break (a file read with LF is written with LF). Reading gives back
// exactly the lines written: one line break at the very end of a file ends
// its last line and starts none. A file is read in the encoding its
// byte-order mark names (UTF-8, UTF-16 or UTF-32); without one as UTF-8, or,
// when it is not UTF-8 but is clean GB 18030 (the code page of worksheets
// from older systems), as GB 18030. CR LF, LF and a lone CR all end a line.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "MultipleUndo.h"
#include "SafeFile.h"

namespace quorvel {

struct TTextFile {
  enum class TStatus {
    Read,       // Text holds the file's lines
    Missing,    // there is no file
    Unreadable  // Error says why: the system's reason, or not a text file
  };
  TStatus Status = TStatus::Unreadable;
  QString Text;  // lines separated by "\n"
  // The file's first line break: "\n" for a bare LF, else CR LF (also
  // for a file without any).
  QString LineBreak = QStringLiteral("\r\n");
  QString Error;  // why it is Unreadable
  // The file was GB 18030, not UTF-8 (or is not text): Bytes keeps it as
  // it was.
  bool Converted = false;
  QByteArray Bytes;
  // Of the file's bytes, when it was read (Read or not text): tells one
  // version of the file from another.
  QByteArray Digest;
  qint64 Size = 0;   // the file's bytes, when it was read
  TFileStamp Stamp;  // of the file as it was read
};

// What a write put on disk, to tell it from a later change by another
// program: the digest of its bytes, and the file's stamp as written.
struct TWrittenFile {
  QByteArray Digest;
  TFileStamp Stamp;
};

// A digest of Bytes, to tell versions of a file apart (not a defence
// against anybody).
QByteArray ContentDigest(const QByteArray& Bytes);

// Reads a regular file of at most MaxBytes bytes (a FIFO or a device is
// refused without waiting for it). Text with NUL characters, or that no
// encoding above decodes cleanly, is Unreadable.
TTextFile ReadTextFile(const QString& Path, qint64 MaxBytes);
// The same for a file's Bytes already read: Read, or Unreadable when they
// are not text. Bytes may be raw data: what the result keeps is a copy.
TTextFile DecodeTextFile(const QByteArray& Bytes);

// Text with every CR LF and every lone CR made a LF.
QString WithLineFeeds(QString Text);

// Replaces the file at Path as a whole with Text (lines separated by
// "\n"), each line ended by LineBreak, or leaves it as it was. The bytes
// are made and written a part at a time: no copy of the whole text or of
// its bytes is made. On failure returns false with the system's reason in
// Error; Written, when given, receives the ContentDigest of the bytes
// written and the file's stamp.
bool WriteTextFile(const QString& Path, QStringView Text, QString* Error,
                   const QString& LineBreak = QStringLiteral("\r\n"), TWrittenFile* Written = nullptr);

// Count characters of a text from From on, lines separated by "\n".
using TTextReader = std::function<QString(qsizetype From, qsizetype Count)>;
// The same for a text of Size characters that Read gives a part at a time,
// so that the text need not be whole in one string.
bool WriteTextFile(const QString& Path, qsizetype Size, const TTextReader& Read, QString* Error,
                   const QString& LineBreak = QStringLiteral("\r\n"), TWrittenFile* Written = nullptr);
// A worksheet's text, read from its pieces a part at a time; any thread
// may write it.
bool WriteSheetText(const QString& Path, const TSharedText& Text, QString* Error, const QString& LineBreak,
                    TWrittenFile* Written = nullptr);

}  // namespace quorvel
