#include "quorvel/CodeListing.h"

#include <cstdio>
#include <cstring>

namespace quorvel {
namespace {

std::string HexNumber(std::uint32_t Value, int Digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", Digits, Value);
  return text;
}

std::uint32_t ReadLittle(const std::uint8_t* At, int Bytes) {
  std::uint32_t value = 0;
  for (int i = Bytes - 1; i >= 0; --i) value = (value << 8) | At[i];
  return value;
}

const char* const kRegisters[8] = {"eax", "ecx", "edx", "ebx", nullptr, nullptr, nullptr, nullptr};

// ---- x87 instructions on registers: second byte C0..FF -------------------

// Groups of eight (one per ST(i)); "%" stands for the register number.
struct TRegisterGroup {
  std::uint8_t Opcode, First;
  const char* Text;
};
constexpr TRegisterGroup kRegisterGroups[] = {
    {0xD8, 0xC0, "fadd st, st(%)"},   {0xD8, 0xC8, "fmul st, st(%)"},  {0xD8, 0xD0, "fcom st(%)"},
    {0xD8, 0xD8, "fcomp st(%)"},      {0xD8, 0xE0, "fsub st, st(%)"},  {0xD8, 0xE8, "fsubr st, st(%)"},
    {0xD8, 0xF0, "fdiv st, st(%)"},   {0xD8, 0xF8, "fdivr st, st(%)"}, {0xD9, 0xC0, "fld st(%)"},
    {0xD9, 0xC8, "fxch st(%)"},       {0xDC, 0xC0, "fadd st(%), st"},  {0xDC, 0xC8, "fmul st(%), st"},
    {0xDC, 0xE0, "fsubr st(%), st"},  {0xDC, 0xE8, "fsub st(%), st"},  {0xDC, 0xF0, "fdivr st(%), st"},
    {0xDC, 0xF8, "fdiv st(%), st"},   {0xDD, 0xC0, "ffree st(%)"},     {0xDD, 0xD0, "fst st(%)"},
    {0xDD, 0xD8, "fstp st(%)"},       {0xDE, 0xC0, "faddp st(%), st"}, {0xDE, 0xC8, "fmulp st(%), st"},
    {0xDE, 0xE0, "fsubrp st(%), st"}, {0xDE, 0xE8, "fsubp st(%), st"}, {0xDE, 0xF0, "fdivrp st(%), st"},
    {0xDE, 0xF8, "fdivp st(%), st"},
};

struct TFixed {
  std::uint8_t Opcode, Second;
  const char* Text;
};
constexpr TFixed kFixedX87[] = {
    {0xD9, 0xE0, "fchs"},      {0xD9, 0xE1, "fabs"},  {0xD9, 0xE8, "fld1"},   {0xD9, 0xE9, "fldl2t"},
    {0xD9, 0xEA, "fldl2e"},    {0xD9, 0xEB, "fldpi"}, {0xD9, 0xEC, "fldlg2"}, {0xD9, 0xED, "fldln2"},
    {0xD9, 0xEE, "fldz"},      {0xD9, 0xF0, "f2xm1"}, {0xD9, 0xF1, "fyl2x"},  {0xD9, 0xF2, "fptan"},
    {0xD9, 0xF3, "fpatan"},    {0xD9, 0xF8, "fprem"}, {0xD9, 0xFA, "fsqrt"},  {0xD9, 0xFC, "frndint"},
    {0xD9, 0xFD, "fscale"},    {0xD9, 0xFE, "fsin"},  {0xD9, 0xFF, "fcos"},   {0xDE, 0xD9, "fcompp"},
    {0xDF, 0xE0, "fnstsw ax"},
};

// ---- x87 instructions on memory: the ModRM reg field selects -------------
struct TMemoryForm {
  std::uint8_t Opcode, Reg;
  const char* Text;
};
constexpr TMemoryForm kMemoryForms[] = {
    {0xD9, 5, "fldcw word ptr"}, {0xD9, 7, "fnstcw word ptr"}, {0xDB, 3, "fistp dword ptr"},
    {0xDD, 0, "fld qword ptr"},  {0xDD, 3, "fstp qword ptr"},  {0xDF, 5, "fild qword ptr"},
};

// ---- integer instructions: exact leading bytes and an immediate -----------
struct TIntegerForm {
  const char* Lead;  // leading bytes
  int LeadBytes;
  int Immediate;  // bytes of immediate that follow
  const char* Text;
};
constexpr TIntegerForm kIntegerForms[] = {
    {"\xB8", 1, 4, "mov eax, "},
    {"\xB9", 1, 4, "mov ecx, "},
    {"\xBA", 1, 4, "mov edx, "},
    {"\xBB", 1, 4, "mov ebx, "},
    {"\x3D", 1, 4, "cmp eax, "},
    {"\x83\xC1", 2, 1, "add ecx, "},
    {"\x83\xE9", 2, 1, "sub ecx, "},
    {"\x69\x03", 2, 4, "imul eax, dword ptr [ebx], "},
    {"\x66\x81\x4A\x02", 4, 2, "or word ptr [edx+2], "},
    {"\x8B\x02", 2, 0, "mov eax, dword ptr [edx]"},
    {"\x89\x03", 2, 0, "mov dword ptr [ebx], eax"},
    {"\x11\x03", 2, 0, "adc dword ptr [ebx], eax"},
    {"\x85\xC0", 2, 0, "test eax, eax"},
    {"\xF7\xD8", 2, 0, "neg eax"},
    {"\xD1\xE8", 2, 0, "shr eax, 1"},
    {"\xFF\xE0", 2, 0, "jmp rax"},
    {"\x50", 1, 0, "push rax"},
    {"\x52", 1, 0, "push rdx"},
    {"\x53", 1, 0, "push rbx"},
    {"\x58", 1, 0, "pop rax"},
    {"\x5A", 1, 0, "pop rdx"},
    {"\x5B", 1, 0, "pop rbx"},
    {"\x9B", 1, 0, "fwait"},
    {"\x9E", 1, 0, "sahf"},
    {"\xF9", 1, 0, "stc"},
    {"\xC3", 1, 0, "ret"},
};

const char* const kConditions[16] = {"jo", "jno", "jb", "jae", "je", "jne", "jbe", "ja",
                                     "js", "jns", "jp", "jnp", "jl", "jge", "jle", "jg"};

// Decodes one instruction at Code[At]; Length 0 when unknown.
struct TDecoded {
  int Length = 0;
  std::string Text;
};

TDecoded DecodeX87(const std::uint8_t* p, std::size_t Left) {
  if (Left < 2) return {};
  const std::uint8_t op = p[0], modrm = p[1];
  if (modrm >= 0xC0) {
    for (const TFixed& f : kFixedX87)
      if (f.Opcode == op && f.Second == modrm) return {2, f.Text};
    for (const TRegisterGroup& g : kRegisterGroups) {
      if (g.Opcode == op && modrm >= g.First && modrm < g.First + 8) {
        std::string text = g.Text;
        text[text.find('%')] = static_cast<char>('0' + (modrm - g.First));
        return {2, text};
      }
    }
    return {};
  }
  const int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
  if (kRegisters[rm] == nullptr || (mod == 0 && rm == 5)) return {};
  const int displacement = mod == 1 ? 1 : (mod == 2 ? 4 : 0);
  if (Left < static_cast<std::size_t>(2 + displacement)) return {};
  for (const TMemoryForm& f : kMemoryForms) {
    if (f.Opcode != op || f.Reg != reg) continue;
    std::string text = std::string(f.Text) + " [" + kRegisters[rm];
    if (displacement > 0) {
      text += '+';
      text += HexNumber(ReadLittle(p + 2, displacement), displacement * 2);
    }
    text += ']';
    return {2 + displacement, text};
  }
  return {};
}

TDecoded DecodeOne(const std::uint8_t* p, std::size_t Left, int Offset) {
  const std::uint8_t op = p[0];
  if (op >= 0xD8 && op <= 0xDF) {
    if (TDecoded x87 = DecodeX87(p, Left); x87.Length > 0) return x87;
  }
  for (const TIntegerForm& f : kIntegerForms) {
    const auto total = static_cast<std::size_t>(f.LeadBytes + f.Immediate);
    if (Left < total || std::memcmp(p, f.Lead, static_cast<std::size_t>(f.LeadBytes)) != 0) continue;
    std::string text = f.Text;
    if (f.Immediate > 0) text += HexNumber(ReadLittle(p + f.LeadBytes, f.Immediate), f.Immediate * 2);
    return {static_cast<int>(total), text};
  }
  // Jumps: the target is shown as an offset in the routine.
  auto jump = [Offset](const char* name, int length, std::int32_t displacement) {
    return TDecoded{length, std::string(name) + " " +
                                HexNumber(static_cast<std::uint32_t>(Offset + length + displacement), 4)};
  };
  if ((op >= 0x70 && op <= 0x7F) && Left >= 2)
    return jump(kConditions[op - 0x70], 2, static_cast<std::int8_t>(p[1]));
  if (op == 0xEB && Left >= 2) return jump("jmp", 2, static_cast<std::int8_t>(p[1]));
  if (op == 0xE9 && Left >= 5) return jump("jmp", 5, static_cast<std::int32_t>(ReadLittle(p + 1, 4)));
  if (op == 0x0F && Left >= 6 && p[1] >= 0x80 && p[1] <= 0x8F)
    return jump(kConditions[p[1] - 0x80], 6, static_cast<std::int32_t>(ReadLittle(p + 2, 4)));
  return {};
}

}  // namespace

std::vector<TListedInstruction> DecodeRoutine(const std::vector<std::uint8_t>& Code) {
  std::vector<TListedInstruction> listing;
  std::size_t at = 0;
  while (at < Code.size()) {
    TDecoded decoded = DecodeOne(Code.data() + at, Code.size() - at, static_cast<int>(at));
    if (decoded.Length == 0) decoded = {1, "db " + HexNumber(Code[at], 2)};
    TListedInstruction item;
    item.Offset = static_cast<int>(at);
    item.Bytes.assign(Code.begin() + static_cast<std::ptrdiff_t>(at),
                      Code.begin() + static_cast<std::ptrdiff_t>(at) + decoded.Length);
    item.Text = std::move(decoded.Text);
    listing.push_back(std::move(item));
    at += static_cast<std::size_t>(decoded.Length);
  }
  return listing;
}

std::string ListRoutine(const std::vector<std::uint8_t>& Code) {
  std::string text;
  for (const TListedInstruction& item : DecodeRoutine(Code)) {
    char line[32];
    std::snprintf(line, sizeof line, "%04X  ", static_cast<unsigned>(item.Offset));
    text += line;
    std::string bytes;
    for (const std::uint8_t b : item.Bytes) {
      std::snprintf(line, sizeof line, "%02X ", b);
      bytes += line;
    }
    bytes.resize(bytes.size() < 21 ? 21 : bytes.size(), ' ');
    text += bytes + " " + item.Text + "\n";
  }
  return text;
}

}  // namespace quorvel
