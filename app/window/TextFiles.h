// The worksheet's and the help page's text files.
//
// Files are written in UTF-8 with each line ended by CR LF. They are read as
// UTF-8 unless they begin with a byte-order mark, which names their encoding;
// CR LF, LF and a lone CR all end a line.
#pragma once

#include <QString>

namespace quorvel {

struct TTextFile {
  bool Ok = false;
  QString Text;   // lines separated by "\n"
  QString Error;  // the system's reason when !Ok
};

TTextFile ReadTextFile(const QString& Path);

// Replaces the file at Path as a whole, or leaves it as it was. On failure
// returns false with the system's reason in Error.
bool WriteTextFile(const QString& Path, const QString& Text, QString* Error);

}  // namespace quorvel
