// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

void TCompile::Code_TCmSYS_IF_0() {}
void TCompile::Code_TCmSYS_IF_1() {}
void TCompile::Code_TCmSYS_FF_0(int /*N*/) {}
void TCompile::Code_TCmSYS_FF_1(int /*N*/) {}
void TCompile::Code_TCmSYS_FF_2(int /*N*/) {}
void TCompile::Code_RND() {}
std::string TCompile::FFStoreText(int /*Offset*/, int /*N*/) { return {}; }
std::string TCompile::FFLoadText(int /*Offset*/, int /*N*/) { return {}; }
