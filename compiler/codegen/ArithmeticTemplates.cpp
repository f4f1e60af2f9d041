// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

void TCompile::Code_Add() {}
void TCompile::Code_Sub() {}
void TCompile::Code_Mul() {}
void TCompile::Code_Div() {}
void TCompile::Code_DivE() {}
void TCompile::Code_Mod() {}
void TCompile::Code_Max() {}
void TCompile::Code_Min() {}
void TCompile::Code_Power() {}
void TCompile::Code_IntPower() {}
void TCompile::Code_AND() {}
void TCompile::Code_OR() {}
void TCompile::Code_XOR() {}
void TCompile::Code_NOT() {}
void TCompile::Code_TCmSYS_BooleanEQ() {}
void TCompile::Code_TCmSYS_BooleanNE() {}
void TCompile::Code_TCmSYS_BooleanGT() {}
void TCompile::Code_TCmSYS_BooleanLT() {}
void TCompile::Code_TCmSYS_BooleanGE() {}
void TCompile::Code_TCmSYS_BooleanLE() {}
