// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

void TCompile::ApplyFunction(const std::string& /*Name*/) {}
