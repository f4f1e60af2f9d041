// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

TCompile::TCompile() {}
TCompile::~TCompile() {}
long double TCompile::GetFunctionValue(const TCmxFloat* /*Values*/) { return 0; }
void TCompile::SetFunctionParameter(const TCmxFloat* /*Values*/) {}
// SetText returns false without reading its arguments, so DefineConst refuses every value at its
// first check.
bool TCompile::SetText(const std::string& /*Value*/, const std::string& /*ParameterList*/,
                       bool /*IfCompile*/) {
  return false;
}
std::string TCompile::GetText() const { return {}; }
double TCompile::GetVersion() { return 0; }
// The counts here and the error code below come back as -1, never 0, and DefineConst treats any
// nonzero error code as failure.
int TCompile::GetFunctionPlistCount() { return -1; }
int TCompile::GetParameterCount() { return -1; }
std::string TCompile::GetError() { return {}; }
int TCompile::GetErrorCode() { return -1; }
void TCompile::SetRandomize() {}
void TCompile::SetRandomize(int /*RandomSeed*/) {}
void TCompile::InitCompileData() {}
