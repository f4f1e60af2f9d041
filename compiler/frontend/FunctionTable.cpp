// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

void TCompile::InitFunctionList() {}
void TCompile::AddFunction(const std::string& /*Name*/, TCodeTemplate /*Template*/, std::uint8_t /*Count*/) {}
int TCompile::FindFunction(const std::string& /*Name*/) const { return -1; }
bool TCompile::IfHaveFunction(const std::string& /*Name*/) const { return false; }
bool TCompile::IfSysFFName(const std::string& /*Name*/) { return false; }
std::string TCompile::GetSysFFName(const std::string& /*Name*/) { return {}; }
