// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::Compile() { return false; }
void TCompile::GetNextToken(std::string& /*Stream*/, std::string& /*Token*/) {}
std::size_t TCompile::FindTokenEnd(const std::string& /*Stream*/, std::size_t /*Start*/) {
  return std::string::npos;
}
void TCompile::CheckTokenOrder(const std::string& /*Previous*/, const std::string& /*Current*/) {}
int TCompile::ComparePriority(const std::string& /*Top*/, const std::string& /*Incoming*/) { return -1; }
bool TCompile::NameInList(const std::string& /*Name*/, const char* const* /*List*/, std::size_t /*Count*/) {
  return false;
}
void TCompile::PushFunctionStack(const std::string& /*Name*/) {}
std::string TCompile::PopFunctionStack() { return {}; }
std::string TCompile::TopFunctionStack() { return {}; }
