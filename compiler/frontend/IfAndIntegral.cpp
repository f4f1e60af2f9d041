// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::TranslateIntegral(std::string& /*Output*/, std::string& /*Input*/) { return false; }
std::string TCompile::ReplaceIntegralVariable(const std::string& /*Integrand*/,
                                              const std::string& /*Variable*/) {
  return {};
}
bool TCompile::TranslateIf(std::string& /*Output*/, std::string& /*Input*/) { return false; }
