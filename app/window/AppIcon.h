// The program's icon: the icon theme's entry of the desktop id, or the PNG
// renderings built into the program when no installed theme has it (a run
// from the build folder).
#pragma once

#include <QIcon>

namespace quorvel {

QIcon ApplicationIcon();

}  // namespace quorvel
