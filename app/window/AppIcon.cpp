#include "AppIcon.h"

#include <QDirIterator>

#include "ProgramInfo.h"

namespace quorvel {

QIcon ApplicationIcon() {
  // PNGs rather than the SVG, so that the icon needs no SVG plugin of Qt's.
  QIcon builtIn;
  for (QDirIterator it(":/icons/quorvel"); it.hasNext();) builtIn.addFile(it.next());
  return QIcon::fromTheme(kDesktopId, builtIn);
}

}  // namespace quorvel
