// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

void TCompile::RefreshExeAddressCodeInPointer() {}
int TCompile::GetExeCodeLength() { return -1; }
int TCompile::GetExeParameterLength() { return -1; }
std::vector<std::uint8_t> TCompile::GetExeCode() const { return {}; }
bool TCompile::RestrictMemoryAccess(PTCmxFloat /*First*/, std::size_t /*Count*/) { return false; }
void TCompile::AddExeCodeByte(std::uint8_t /*Byte*/) {}
void TCompile::AddExeCode(const std::string& /*Hex*/) {}
void TCompile::AddExeAddressPM(const std::string& /*Name*/) {}
void TCompile::AddExeAddress() {}
bool TCompile::OptimizeStackCode(bool /*KeepOrder*/) { return false; }
