// PENDING: placeholder bodies; replaced as this stage is built.
#include "NumberForms.h"

namespace quorvel {

std::string FormatGeneral(long double /*Value*/, char /*Separator*/) { return {}; }
std::string FormatFixed(long double /*Value*/, int /*Decimals*/, char /*Separator*/) { return {}; }

}  // namespace quorvel
