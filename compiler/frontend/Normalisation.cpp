// PENDING: placeholder bodies; replaced as this stage is built.
#include "../TCompile.h"

bool TCompile::PrepareExeText(std::string& /*Text*/) { return false; }
bool TCompile::CheckBrackets(const std::string& /*Text*/) { return false; }
void TCompile::RemoveNotes(std::string& /*Text*/) {}
