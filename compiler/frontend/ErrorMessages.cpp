// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

std::string TCompile::GetErrorGB(int /*xErrorCode*/) { return {}; }
std::string TCompile::GetErrorBIG5(int /*xErrorCode*/) { return {}; }
std::string TCompile::GetErrorEnglish(int /*xErrorCode*/) { return {}; }
