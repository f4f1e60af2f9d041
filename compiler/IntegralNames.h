// The names that tie the parts of one integral together. The integral
// rewriting writes them into the text; the function table, the compile
// driver and the integral templates read them back.
//
//   FF(a,b,x,n,f) at level 3 -> ((a)TCmSYS_FF_0_0003(b)TCmSYS_FF_1_0003(n)
//                               TCmSYS_FF_2_0003((f with x as TCMSYS_CONST_FF_X_3)))
#pragma once

#include <string>
#include <string_view>

namespace quorvel::integral {

// Levels 0 to 255: the scratch area holds the working block of each.
inline constexpr int kLevels = 256;

// The function name of part 0, 1 or 2 of the integral at Level:
// "TCmSYS_FF_<Part>_<Level in four digits>".
std::string PartName(int Part, int Level);

// The integration variable of Level: "TCMSYS_CONST_FF_X_<Level>".
std::string VariableName(int Level);

// Whether Name, with or without a leading '@' and in any letter case, is
// "TCmSYS_FF_" with more after it; a lone "@TCmSYS_FF_" counts too.
bool IsPartName(std::string_view Name);

// The function-table name of such a name: '@' and the first 11 characters
// after its '@' ("@TCMSYS_FF_1_0003" and "TCMSYS_FF_1_0003" give "@TCMSYS_FF_1").
std::string TableName(std::string_view Name);

// The level a part name carries: the four digits after its part digit and
// '_', or -1 when they are not there.
int Level(std::string_view Name);

}  // namespace quorvel::integral
