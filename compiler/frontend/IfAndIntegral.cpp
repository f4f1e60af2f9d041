// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::TranslateIntegral(std::string& Output, std::string& Input) {
  Output = Input;
  return true;
}
std::string TCompile::ReplaceIntegralVariable(const std::string& Integrand, const std::string& /*Variable*/) {
  return Integrand;
}
bool TCompile::TranslateIf(std::string& Output, std::string& Input) {
  Output = Input;
  return true;
}
