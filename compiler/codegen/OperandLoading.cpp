// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

void TCompile::LoadParameter(const std::string& /*Name*/) {}
void TCompile::ReplaceByConst(int /*Count*/, double /*Value*/) {}
void TCompile::AddExeLoadConst(double /*Value*/) {}
void TCompile::ReloadFromStack() {}
void TCompile::PushPTrue(const TT_PTrue& /*State*/) {}
TT_PTrue TCompile::PopPTrue() { return {}; }
