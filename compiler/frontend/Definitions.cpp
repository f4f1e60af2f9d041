// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::Define(const std::string& /*Key*/, const std::string& /*Value*/) { return false; }
bool TCompile::DefineConst(const std::string& /*Key*/, const std::string& /*Value*/) { return false; }
bool TCompile::SetExteriorArrayParameter(const std::string& /*ArrayPName*/, PTCmxFloat /*ArrayPAddress*/) {
  return false;
}
bool TCompile::ReplaceWord(std::string& /*Text*/, const std::string& /*Key*/,
                           const std::string& /*Replacement*/) {
  return false;
}
std::size_t TCompile::FindWord(const std::string& /*Text*/, const std::string& /*Word*/,
                               std::size_t /*From*/) {
  return std::string::npos;
}
std::size_t TCompile::FindText(const std::string& /*Text*/, const std::string& /*Sub*/,
                               std::size_t /*From*/) {
  return std::string::npos;
}
