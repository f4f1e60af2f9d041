/*
 * Reads a file whole, decodes it and normalises its line breaks, and writes text back in parts.
 * DecodeTextFile tries the encoding a byte-order mark names, else UTF-8, else GB 18030 that
 * encodes back to the same bytes. It records the digest, the size and the first line break, which
 * a later write can pass back as LineBreak. WriteTextFile hands ReplaceWholeFile a callback that
 * makes each part's UTF-8 bytes on demand and hashes them as they go out.
 */
#include "TextFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <string_view>

#include "SafeFile.h"
#include "Utf8.h"

namespace quorvel {
namespace {

const char* const kLegacyEncoding = "GB18030";

// A view of Bytes without a copy; it holds only as long as Bytes lives and is not changed.
std::string_view View(const QByteArray& Bytes) {
  return {Bytes.constData(), static_cast<size_t>(Bytes.size())};
}

// Decodes Bytes as a whole; false when any of it is not Encoding.
bool DecodeCleanly(const QByteArray& Bytes, QStringDecoder&& Decoder, QString* Text) {
  // A decoder for an encoding Qt does not know is invalid and counts as a failed decode.
  if (!Decoder.isValid()) return false;
  *Text = Decoder.decode(Bytes);
  return !Decoder.hasError();
}

// The legacy encoding accepts many byte sequences; it counts only when the
// text encodes back to the very same bytes.
bool DecodeLegacy(const QByteArray& Bytes, QString* Text) {
  if (!DecodeCleanly(Bytes, QStringDecoder(kLegacyEncoding, QStringConverter::Flag::Stateless), Text))
    return false;
  QStringEncoder encoder(kLegacyEncoding, QStringConverter::Flag::Stateless);
  // Encoding back and comparing rejects bytes that decode without error but stand for other text.
  const QByteArray again = encoder.encode(*Text);
  return !encoder.hasError() && again == Bytes;
}

// The system's reason as it gives it; our own refusals in the window's
// language.
QString FailureText(const TFileBytes& File, qint64 MaxBytes) {
  switch (File.Refusal) {
    case TFileBytes::TRefusal::NotRegular:
      return QCoreApplication::translate("quorvel::TextFiles", "不是普通文件");
    case TFileBytes::TRefusal::TooLarge:
      return QCoreApplication::translate("quorvel::TextFiles", "文件大于%1")
          .arg(QLocale().formattedDataSize(MaxBytes, 0, QLocale::DataSizeIecFormat));
    case TFileBytes::TRefusal::None:
      break;
  }
  return QString::fromStdString(File.Reason);
}

// Only one line break goes: "a\n\n" becomes "a\n", so the empty last line survives.
QString WithoutFinalLineBreak(QString Text) {
  if (Text.endsWith(QLatin1String("\r\n")))
    Text.chop(2);
  else if (Text.endsWith(QLatin1Char('\n')) || Text.endsWith(QLatin1Char('\r')))
    Text.chop(1);
  return Text;
}

}  // namespace

QByteArray ContentDigest(const QByteArray& Bytes) {
  return QCryptographicHash::hash(Bytes, QCryptographicHash::Md5);
}

TTextFile ReadTextFile(const QString& Path, qint64 MaxBytes) {
  TTextFile result;
  const TFileBytes file = ReadWholeFile(QFile::encodeName(Path).toStdString(), static_cast<size_t>(MaxBytes));
  if (file.Status == TFileBytes::TStatus::Missing) {
    result.Status = TTextFile::TStatus::Missing;
    return result;
  }
  if (file.Status == TFileBytes::TStatus::Failed) {
    result.Error = FailureText(file, MaxBytes);
    return result;
  }
  // Looked at where they are: only bytes that are kept are copied.
  result =
      DecodeTextFile(QByteArray::fromRawData(file.Bytes.data(), static_cast<qsizetype>(file.Bytes.size())));
  // ReadWholeFile gives the stamp, which DecodeTextFile cannot know.
  result.Stamp = file.Stamp;
  return result;
}

TTextFile DecodeTextFile(const QByteArray& Bytes) {
  TTextFile result;
  result.Digest = ContentDigest(Bytes);
  result.Size = Bytes.size();
  QString text;
  // nullopt when the bytes start with no byte-order mark.
  const auto marked = QStringConverter::encodingForData(Bytes);
  bool decoded = false;
  if (marked) {
    decoded = DecodeCleanly(Bytes, QStringDecoder(*marked, QStringConverter::Flag::Stateless), &text);
  } else if (!Bytes.contains('\0')) {
    decoded = !FirstInvalidUtf8Byte(View(Bytes));
    if (decoded) {
      text = QString::fromUtf8(Bytes);
    } else if (DecodeLegacy(Bytes, &text)) {
      decoded = true;
      result.Converted = true;
      result.Bytes = QByteArray(Bytes.constData(), Bytes.size());
    }
  }
  // A NUL that a marked encoding decoded is refused as well.
  if (!decoded || text.contains(QChar(0))) {
    result.Error = QCoreApplication::translate("quorvel::TextFiles", "它不是UTF-8或GB 18030编码的文本文件");
    result.Bytes = QByteArray(Bytes.constData(), Bytes.size());
    return result;
  }
  const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
  // "a\nb\r\n" gives "\n"; "a\r\nb\n" and a text with no LF keep the default CR LF.
  if (firstBreak >= 0 && (firstBreak == 0 || text[firstBreak - 1] != QLatin1Char('\r')))
    result.LineBreak = QStringLiteral("\n");
  // The final break is cut first, so "a\r\n" loses both characters and leaves "a".
  text = WithLineFeeds(WithoutFinalLineBreak(std::move(text)));
  result.Status = TTextFile::TStatus::Read;
  result.Text = std::move(text);
  return result;
}

// In one pass: QString::replace moves the rest of the text once per
// thousand line breaks, which on a worksheet of a million lines takes
// seconds.
QString WithLineFeeds(QString Text) {
  const qsizetype first = Text.indexOf(QLatin1Char('\r'));
  if (first < 0) return Text;
  // data() detaches a shared string, so the caller's copy is not changed.
  QChar* data = Text.data();
  const qsizetype size = Text.size();
  // to never passes from, so compacting in place never overwrites a character not yet read;
  // "a\r\nb\rc" becomes "a\nb\nc".
  qsizetype to = first;
  for (qsizetype from = first; from < size; ++from) {
    if (data[from] != QLatin1Char('\r')) {
      data[to++] = data[from];
      continue;
    }
    data[to++] = QLatin1Char('\n');
    if (from + 1 < size && data[from + 1] == QLatin1Char('\n')) ++from;
  }
  Text.truncate(to);
  return Text;
}

bool WriteTextFile(const QString& Path, qsizetype Size, const TTextReader& Read, QString* Error,
                   const QString& LineBreak, TWrittenFile* Written) {
  constexpr qsizetype kPartCharacters = 256 * 1024;
  QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QByteArray lineBreak = LineBreak.toUtf8();
  QCryptographicHash digest(QCryptographicHash::Md5);
  QByteArray part;
  qsizetype done = 0;
  // Every line, the last one included, ends with a line break; an empty
  // worksheet is an empty file.
  bool ended = Size == 0;
  TFileStamp stamp;
  const auto nextPart = [&] {
    if (ended) return std::string_view();
    QString characters = Read(done, std::min(kPartCharacters, Size - done));
    // done advances by what Read actually gave.
    done += characters.size();
    // A surrogate pair stays in one part.
    if (done < Size && !characters.isEmpty() && characters.back().isHighSurrogate()) {
      characters += Read(done, 1);
      ++done;
    }
    part = encoder.encode(characters);
    // In UTF-8 the byte 0x0A is only ever LF, so replacing bytes after encoding replaces exactly
    // the line breaks.
    if (lineBreak != "\n") part.replace('\n', lineBreak);
    // The last part gets the final line break, which reading strips again.
    if (done >= Size) {
      part += lineBreak;
      ended = true;
    }
    // The digest covers exactly the bytes handed on, line breaks included.
    digest.addData(part);
    return View(part);
  };
  const std::string reason = ReplaceWholeFile(QFile::encodeName(Path).toStdString(), nextPart, &stamp);
  if (reason.empty()) {
    // Written is filled only when the whole file was replaced.
    if (Written != nullptr) *Written = {digest.result(), stamp};
    return true;
  }
  if (Error != nullptr) *Error = QString::fromStdString(reason);
  return false;
}

bool WriteTextFile(const QString& Path, QStringView Text, QString* Error, const QString& LineBreak,
                   TWrittenFile* Written) {
  // The reader copies out of Text's view, so Text must stay valid for the whole call.
  return WriteTextFile(
      Path, Text.size(), [Text](qsizetype From, qsizetype Count) { return Text.mid(From, Count).toString(); },
      Error, LineBreak, Written);
}

bool WriteSheetText(const QString& Path, const TSharedText& Text, QString* Error, const QString& LineBreak,
                    TWrittenFile* Written) {
  // Text is read by reference, part by part, while the write runs.
  return WriteTextFile(
      Path, Text.Size(), [&Text](qsizetype From, qsizetype Count) { return Text.Mid(From, Count); }, Error,
      LineBreak, Written);
}

}  // namespace quorvel
