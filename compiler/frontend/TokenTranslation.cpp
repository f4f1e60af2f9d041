// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::TranslateArgumentLists(std::string& /*Output*/, std::string& /*Input*/) { return false; }
bool TCompile::TranslateToTokens(std::string& /*Output*/, const std::string& /*Input*/) { return false; }
std::size_t TCompile::ScanIdentifier(const std::string& /*Text*/, std::size_t /*Start*/) {
  return std::string::npos;
}
std::size_t TCompile::ScanNumber(const std::string& /*Text*/, std::size_t /*Start*/) {
  return std::string::npos;
}
