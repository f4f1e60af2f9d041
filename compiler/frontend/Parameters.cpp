// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::IfHaveUnDefineParameter() { return false; }
bool TCompile::SetExteriorParameter(const std::string& /*PName*/, PTCmxFloat /*PAddress*/) { return false; }
bool TCompile::SetExteriorParameter(const std::vector<std::string>& /*PNames*/,
                                    const std::vector<PTCmxFloat>& /*PAddresses*/) {
  return false;
}
PTCmxFloat TCompile::GetParameterAddress(const std::string& /*PName*/) { return {}; }
bool TCompile::SetParameter(const std::string& /*PName*/, double /*dValue*/) { return false; }
void TCompile::SetParameter(PTCmxFloat /*PAddress*/, double /*dValue*/) {}
double TCompile::GetParameterValue(const std::string& /*PName*/) { return 0; }
int TCompile::GetUserParameterCount() { return -1; }
std::vector<std::pair<std::string, PTCmxFloat>> TCompile::GetUserParameterList() { return {}; }
std::vector<TParameterList> TCompile::GetParameterList() { return {}; }
bool TCompile::IfHaveParameter(const std::string& /*PName*/) { return false; }
bool TCompile::IfHaveParameter(double /*dValue*/, std::string& /*CName*/) { return false; }
bool TCompile::ParseParameterList(const std::string& /*Text*/) { return false; }
int TCompile::AddParameter(const std::string& /*Name*/) { return -1; }
void TCompile::AddConstParameter(std::string& /*Name*/, double /*dValue*/) {}
int TCompile::FindConstParameter(const std::string& /*Name*/) { return -1; }
int TCompile::IndexOfParameter(const std::string& /*Name*/) { return -1; }
