/*
 * Turns assembly text into the 32-bit words of one code entry. Each line is split into tokens, and
 * the first token selects a label, a directive, a branch, a push, a call or an instruction from
 * the opcode table. What a line cannot settle alone is noted by word index: branch targets wait
 * for a pass after the last line, while function and variable names stay in the entry for the code
 * chunk's writer to link. Variable ids belong to the Assembler, so entries assembled by one object
 * share them. Bad input that is detected throws a BuildError.
 */
#include "wadbuild/assembler.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace wadbuild {
namespace {

struct Token {
  std::string text;
};

// A quoted token keeps its opening quote and loses the closing one, so later code can tell a
// string from a bare word. The line `push.s "a b" ; note` gives the two tokens `push.s` and `"a
// b`. No token is ever empty, which lets callers use back() on it.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == ';') break;
    if (line[i] == '"') {
      size_t j = i + 1;
      std::string s = "\"";
      while (j < line.size() && line[j] != '"') {
        if (line[j] == '\\' && j + 1 < line.size()) {
          ++j;
          // Only \n is translated; any other escaped character stands for itself, which is how a
          // quote or a backslash gets into a string.
          s += line[j] == 'n' ? '\n' : line[j];
        } else {
          s += line[j];
        }
        ++j;
      }
      out.push_back(s);
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ';') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The position in the table is the 4-bit type code, so the order must not change: "i" is 2, "v" is
// 5, "s" is 6. The caller turns -1 into an error.
int TypeCode(const std::string& s) {
  static const char* names[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
  for (int k = 0; k < 10; ++k)
    if (s == names[k]) return k;
  if (s == "e") return 15;
  return -1;
}

struct Op {
  const char* name;
  uint8_t opcode;
};
const Op kOps[] = {
    {"conv", 0x07}, {"mul", 0x08}, {"div", 0x09}, {"rem", 0x0A}, {"mod", 0x0B}, {"add", 0x0C},
    {"sub", 0x0D},  {"and", 0x0E}, {"or", 0x0F},  {"xor", 0x10}, {"neg", 0x11}, {"not", 0x12},
    {"shl", 0x13},  {"shr", 0x14}, {"set", 0x15}, {"pop", 0x45}, {"popv", 0x05}, {"dup", 0x86},
    {"ret", 0x9C},  {"exit", 0x9D}, {"popz", 0x9E},
};

int ScopeCode(const std::string& s, bool* fromStack) {
  *fromStack = false;
  if (s == "self") return -1;
  if (s == "other") return -2;
  if (s == "all") return -3;
  if (s == "noone") return -4;
  if (s == "global") return -5;
  if (s == "builtin") return -6;
  if (s == "local") return -7;
  if (s == "static") return -16;
  if (s == "arg") return -15;
  if (s == "argument") return -13;
  if (s == "scoped") return -11;
  if (s == "chain") return -12;
  if (s == "instance") return -9;
  if (s == "key") return -10;
  if (s == "stack") {
    *fromStack = true;
    return 0;
  }
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() && *end == 0) return static_cast<int>(v);
  // Zero and negative numbers are valid scopes, so an unknown one is marked by a value too large
  // for the 16-bit field; varRef tests for this same value.
  return 1 << 30;
}

// The position is the comparison code, from "lt" as 1 to "sne" as 15. Entry 0 is a blank that the
// loop skips, so code 0 can be given only as a number.
int CompareKind(const std::string& s) {
  static const char* names[] = {"",    "lt",  "le",  "eq", "ne",  "ge",  "gt",  "jlt",
                                "jgt", "jle", "jge", "in", "jeq", "jne", "seq", "sne"};
  for (int k = 1; k < 16; ++k)
    if (s == names[k]) return k;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() && *end == 0 && v >= 0 && v < 16) return static_cast<int>(v);
  return -1;
}

}  // namespace

// The first mention of a name fixes its id and scope; a later mention with another scope leaves
// the entry as it was. varRef reads the id from vars_, not from the return value.
uint32_t Assembler::variableId(const std::string& name, int32_t scope) {
  auto it = vars_.find(name);
  if (it != vars_.end()) return 0;
  VariableDesc d;
  d.name = name;
  d.scope = scope;
  d.id = next_++;
  vars_[name] = d;
  order_.push_back(name);
  return 0;
}

std::vector<VariableDesc> Assembler::variables() const {
  std::vector<VariableDesc> out;
  for (const auto& n : order_) out.push_back(vars_.at(n));
  return out;
}

CodeEntryDesc Assembler::assemble(const std::string& name, const std::string& source) {
  CodeEntryDesc e;
  e.name = name;
  struct Fix {
    size_t word;
    std::string label;
    int line;
    bool offset = false;  // the label's byte offset in the immediate, not a branch distance
  };
  std::vector<Fix> fixes;
  std::map<std::string, size_t> labels;
  std::istringstream in(source);
  std::string raw;
  int lineNo = 0;
  // Reads lineNo at the moment of the throw, so the pass over the fixes has to restore the line of
  // the branch before calling it.
  auto fail = [&](const std::string& what) {
    throw BuildError("assembler: " + name + " line " + std::to_string(lineNo) + ": " + what);
  };
  auto word = [&](uint32_t w) { e.words.push_back(w); };
  auto u64 = [&](uint64_t v) {
    word(static_cast<uint32_t>(v));
    word(static_cast<uint32_t>(v >> 32));
  };
  // A variable operand: "scope.name" with an optional "[]" (index from the stack).
  auto varRef = [&](const std::string& text, uint8_t opcode, int t1, int t2, uint16_t* immOut) {
    // Emits the instruction word and then the reference word. `push.v self.x` gives 0xC005FFFF and
    // 0xA0000000; with `self.x[]` the top bit is left clear and the reference is 0x20000000.
    std::string t = text;
    bool indexed = false;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) {
      indexed = true;
      t.resize(t.size() - 2);
    }
    size_t dot = t.find('.');
    if (dot == std::string::npos) fail("a variable is written scope.name: " + text);
    bool fromStack = false;
    int scope = ScopeCode(t.substr(0, dot), &fromStack);
    if (scope == (1 << 30)) fail("unknown scope " + t.substr(0, dot));
    std::string var = t.substr(dot + 1);
    // A number names the id itself (argument numbers, slots): no VARI entry.
    char* numEnd = nullptr;
    long rawId = std::strtol(var.c_str(), &numEnd, 10);
    const bool raw = !var.empty() && numEnd != var.c_str() && *numEnd == 0;
    // Global, local, static and builtin keep a scope of their own; the rest, such as other or an
    // object number, name instance variables and are all entered under -1.
    int vscope = scope == -5 ? -5 : scope == -7 ? -7 : scope == -16 ? -16 : scope == -6 ? -6 : -1;
    if (opcode == 0xC3) vscope = -6;
    if (!raw) variableId(var, vscope);
    // A local is listed once per entry under its assembler-wide id, so the slots of an entry may
    // start above 0 or have gaps; CodeSection::writeFunc fills these.
    if (!raw && vscope == -7) {
      const int32_t slot = vars_.at(var).id;
      bool known = false;
      for (const auto& [s, n] : e.localNames) known = known || n == var;
      if (!known) e.localNames.emplace_back(slot, var);
    }
    // For a named variable the low bits stay 0, as CodeSection::chain later stores the distance to
    // the next use there and keeps the flag bits above.
    uint32_t ref = raw ? (static_cast<uint32_t>(rawId) & 0x07FFFFFFu) : 0;
    if (!indexed) ref |= 0x80000000u;
    if (!fromStack) ref |= 0x20000000u;
    *immOut = static_cast<uint16_t>(scope & 0xFFFF);
    uint32_t w = (uint32_t(opcode) << 24) | (uint32_t(t2 & 0xF) << 20) | (uint32_t(t1 & 0xF) << 16) | *immOut;
    // Recorded before the word is added, so the index is that of the instruction; writeCode
    // expects the operand one word later.
    if (!raw) e.variables.emplace_back(e.words.size(), var);
    word(w);
    word(ref);
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::vector<std::string> tok = Split(raw);
    if (tok.empty()) continue;
    if (tok[0].back() == ':' && tok.size() == 1) {
      // A label stands for the number of words so far, which is the position of the next
      // instruction, or the end of the code if none follows. A repeated label replaces the earlier
      // one.
      labels[tok[0].substr(0, tok[0].size() - 1)] = e.words.size();
      continue;
    }
    const std::string& m = tok[0];
    auto arg = [&](size_t k) -> const std::string& {
      if (k >= tok.size()) fail("missing operand of " + m);
      return tok[k];
    };
    if (m == ".locals") {
      e.locals = static_cast<uint16_t>(std::atoi(arg(1).c_str()));
      continue;
    }
    if (m == ".args") {
      int flags = tok.size() > 2 ? std::atoi(tok[2].c_str()) : 0;
      // The count takes the low 13 bits and the flags the bits above: `.args 2 1` gives 0x2002.
      e.arguments = static_cast<uint16_t>((std::atoi(arg(1).c_str()) & 0x1FFF) | (flags << 13));
      continue;
    }
    // Extended instructions.
    static const std::pair<const char*, int> ext[] = {{"chkindex", -1}, {"pushaf", -2}, {"popaf", -3},
                                                      {"pushac", -4},  {"setowner", -5}, {"isstaticok", -6},
                                                      {"setstatic", -7}, {"break", 0}};
    bool done = false;
    for (const auto& [n, k] : ext)
      if (m == n) {
        // The negative code is cut to 16 bits, so chkindex becomes 0xFF0FFFFF. The done flag is
        // needed because a continue here would only advance the inner loop.
        word(0xFF0F0000u | (static_cast<uint32_t>(k) & 0xFFFF));
        done = true;
      }
    if (done) continue;
    // Branches.
    static const std::pair<const char*, uint8_t> branches[] = {
        {"b", 0xB6}, {"bt", 0xB7}, {"bf", 0xB8}, {"pushenv", 0xBA}, {"pushenv.v", 0xBA}, {"popenv", 0xBB}};
    for (const auto& [n, op] : branches)
      if (m == n) {
        if (m == "popenv" && arg(1) == "break") {
          word(0xBBF00000u);
        } else {
          uint32_t w = uint32_t(op) << 24;
          if (m == "pushenv.v") w |= 0x00800000u;
          // The index is taken before the word is added, so it names the branch itself, from which
          // the distance is counted.
          fixes.push_back({e.words.size(), arg(1), lineNo, false});
          word(w);
        }
        done = true;
      }
    if (done) continue;
    // Mnemonic and suffixes.
    std::vector<std::string> parts;
    {
      std::string cur;
      for (char ch : m) {
        if (ch == '.') {
          parts.push_back(cur);
          cur.clear();
        } else {
          cur += ch;
        }
      }
      parts.push_back(cur);
    }
    const std::string& base = parts[0];
    if (base == "push") {
      if (parts.size() == 3 && (parts[1] == "l" || parts[1] == "g" || parts[1] == "b") && parts[2] == "v") {
        uint8_t op = parts[1] == "l" ? 0xC1 : parts[1] == "g" ? 0xC2 : 0xC3;
        uint16_t imm;
        std::string v = arg(1);
        // The short forms accept a bare name: `push.l.v x` is read as local.x. With a dot in the
        // operand, the scope is taken as written.
        if (v.find('.') == std::string::npos) v = (op == 0xC1 ? "local." : op == 0xC2 ? "global." : "builtin.") + v;
        varRef(v, op, 5, 0, &imm);
        continue;
      }
      if (parts.size() != 2) fail("push needs one type: " + m);
      int t = TypeCode(parts[1]);
      const std::string& a = arg(1);
      switch (t) {
        case 0: {
          double d = std::strtod(a.c_str(), nullptr);
          uint64_t bits;
          std::memcpy(&bits, &d, 8);
          word(0xC0000000u);
          u64(bits);
          break;
        }
        case 1: {
          float f = std::strtof(a.c_str(), nullptr);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          word(0xC0010000u);
          word(bits);
          break;
        }
        case 2:
          if (!a.empty() && a[0] == '@') {
            // The byte offset of a label (try handlers name their catch and finally blocks).
            fixes.push_back({e.words.size(), a.substr(1), lineNo, true});
            word(0x84020000u);
          } else {
            // Only the low 16 bits are kept, so -1 gives 0x8402FFFF; a constant that needs more
            // bits has to use pushi.
            word(0x84020000u | (static_cast<uint32_t>(std::strtol(a.c_str(), nullptr, 0)) & 0xFFFF));
          }
          break;
        case 3:
          word(0xC0030000u);
          u64(static_cast<uint64_t>(std::strtoll(a.c_str(), nullptr, 0)));
          break;
        case 4:
          word(0xC0040000u);
          word(a == "true" || a == "1" ? 1 : 0);
          break;
        case 5: {
          uint16_t imm;
          varRef(a, 0xC0, 5, 0, &imm);
          break;
        }
        case 6: {
          if (a.empty() || a[0] != '"') fail("a string operand is quoted");
          Text txt = builder_.intern(a.substr(1));
          word(0xC0060000u);
          word(txt.id - 1);
          break;
        }
        case 15:
          word(0xC00F0000u | (static_cast<uint32_t>(std::strtol(a.c_str(), nullptr, 0)) & 0xFFFF));
          break;
        default:
          fail("unknown push type " + parts[1]);
      }
      continue;
    }
    if (base == "pushi") {  // push.i of a full 32-bit constant
      word(0xC0020000u);
      // strtoll accepts 0xFFFFFFFF even where long has 32 bits and strtol would clamp it.
      word(static_cast<uint32_t>(std::strtoll(arg(1).c_str(), nullptr, 0)));
      continue;
    }
    if (base == "call") {
      int t = parts.size() > 1 ? TypeCode(parts[1]) : 2;
      if (t == 5) {
        word(0x99050000u | (static_cast<uint32_t>(std::atoi(arg(1).c_str())) & 0xFFFF));
      } else {
        uint32_t argc = tok.size() > 2 ? static_cast<uint32_t>(std::atoi(tok[2].c_str())) : 0;
        const std::string& fn = arg(1);
        char* end = nullptr;
        long id = std::strtol(fn.c_str(), &end, 10);
        word(0xD9020000u | (argc & 0xFFFF));
        // A numeric function is final and is not recorded. A name leaves 0 in the operand and
        // records the instruction's index, from which FUNC links its uses.
        if (end != fn.c_str() && *end == 0) {
          word(static_cast<uint32_t>(id));
        } else {
          e.calls.emplace_back(e.words.size() - 1, fn);
          word(0);
        }
      }
      continue;
    }
    const Op* op = nullptr;
    for (const Op& o : kOps)
      if (base == o.name) op = &o;
    if (op == nullptr) fail("unknown instruction " + m);
    int t1 = parts.size() > 1 ? TypeCode(parts[1]) : 0;
    int t2 = parts.size() > 2 ? TypeCode(parts[2]) : 0;
    if (t1 < 0 || t2 < 0) fail("unknown type in " + m);
    if (op->opcode == 0x45 || op->opcode == 0x05) {
      uint16_t imm;
      if (t1 == 15) {
        // A move: pop.e.<type> d n (entries of 4 bytes).
        int d = std::atoi(arg(1).c_str()), n = tok.size() > 2 ? std::atoi(tok[2].c_str()) : 0;
        // `pop.e.v 4 1` gives 0x455F0104: type v in bits 20 to 23, the count in the second byte
        // and d in the lowest.
        word((uint32_t(op->opcode) << 24) | (uint32_t(t2) << 20) | (15u << 16) | ((uint32_t(n) & 0xFF) << 8) |
             (uint32_t(d) & 0xFF));
        continue;
      }
      varRef(arg(1), op->opcode, t1, t2, &imm);
      continue;
    }
    // The first type goes in bits 16 to 19 and the second in 20 to 23, so `conv.i.v` is
    // 0x07520000. A missing type counts as 0.
    uint32_t w = (uint32_t(op->opcode) << 24) | (uint32_t(t2) << 20) | (uint32_t(t1) << 16);
    if (op->opcode == 0x86) {
      w |= static_cast<uint32_t>(std::strtol(arg(1).c_str(), nullptr, 0)) & 0xFFFF;
    } else if (op->opcode == 0x15) {
      int k = CompareKind(arg(1));
      if (k < 0) fail("unknown comparison " + arg(1));
      w |= uint32_t(k) << 8;
    } else if (tok.size() > 1) {
      w |= (static_cast<uint32_t>(std::atoi(tok[1].c_str())) & 0xF) << 8;
      if (tok.size() > 2 && tok[2] == "unsigned") w |= 0x8000u;
    }
    word(w);
  }
  // Resolving after the last line lets a branch name a label further down.
  for (const Fix& f : fixes) {
    auto it = labels.find(f.label);
    if (it == labels.end()) {
      lineNo = f.line;
      fail("unknown label " + f.label);
    }
    if (f.offset) {
      e.words[f.word] |= static_cast<uint32_t>(4 * it->second) & 0xFFFFu;
      continue;
    }
    // The distance is in words and may be negative: a `b` at word 5 to a label at word 2 gives -3,
    // stored as 0xB67FFFFD. The 23-bit mask keeps the sign out of bit 23, which pushenv.v sets.
    int64_t off = static_cast<int64_t>(it->second) - static_cast<int64_t>(f.word);
    e.words[f.word] |= static_cast<uint32_t>(off) & 0x7FFFFFu;
  }
  return e;
}

}  // namespace wadbuild
