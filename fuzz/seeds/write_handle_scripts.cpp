// Writes the handle-script target's inputs from their text form: every <src>/corpus/<n>.txt to
// <fuzz>/corpus/app_handle_script/<n> and every <src>/crashes/<n>.txt to
// <fuzz>/crashes/app_handle_script/<n>. Run by hand:
//   fuzz_write_handle_scripts fuzz/seeds/app_handle_script fuzz
//
// One operation a line; '#' starts a comment.
//   library                      the game runs with the object library (before any operation)
//   section NAME                 main draw create collision other callback destroy
//   frame | collect | drop $a | with ARG
//   [$a =] name(ARG, ...)        a built-in call; without "$a =" the result is dropped
//   [$a =] lib RECV.method(ARG, ...)   RECV: Array JSON Date Math Object String RegExp Number or ARG
//   [$a =] new Global(ARG, ...)
//   $a = ARG.name | ARG.name = ARG    a member read or written (name: a text of the table)
// ARG: $a (a slot, named in order of first use from slot 0), $a+1, $a-1, an integer -8..55, a
// number of the edge table (nan, inf), "text" of the text table, or a special's name.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "handle_script.h"

namespace {

using namespace handle_script;
namespace fs = std::filesystem;

struct Compiler {
  std::string file;
  int line = 0;
  std::map<std::string, int> slots;
  std::vector<uint8_t> out{0};

  [[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
    std::exit(1);
  }
  static std::string trim(std::string s) {
    while (!s.empty() && std::isspace(uint8_t(s.back()))) s.pop_back();
    size_t a = 0;
    while (a < s.size() && std::isspace(uint8_t(s[a]))) ++a;
    return s.substr(a);
  }
  int slot(const std::string& name, bool create) {
    auto it = slots.find(name);
    if (it != slots.end()) return it->second;
    if (!create) fail("slot " + name + " used before it is set");
    const int s = int(slots.size());
    if (s >= kSlots) fail("more than 64 slots");
    return slots[name] = s;
  }
  static std::string unquote(const std::string& t) {
    std::string s;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
      if (t[i] == '\\' && t[i + 1] == 'x') {
        s += char(std::strtol(t.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
      } else if (t[i] == '\\') {
        s += t[++i];
      } else {
        s += t[i];
      }
    }
    return s;
  }
  uint8_t argument(std::string t) {
    t = trim(t);
    if (t.empty()) fail("empty argument");
    if (t[0] == '$') {
      const size_t sign = t.find_first_of("+-", 1);
      const int s = slot(t.substr(0, sign), false);
      if (sign == std::string::npos) return uint8_t(s);
      if (s > 15 || t.substr(sign + 1) != "1") fail("only $a+1 and $a-1 of the first 16 slots");
      return uint8_t(0xE0 | s | (t[sign] == '-' ? 16 : 0));
    }
    if (t[0] == '"') {
      const std::string text = unquote(t);
      for (int i = 0; i < 32; ++i)
        if (text == kTexts[i]) return uint8_t(0xA0 + i);
      fail("text not in the table: " + t);
    }
    for (int i = 0; i < kSpecialCount; ++i)
      if (t == kSpecialNames[i]) return uint8_t(0xC0 + i);
    char* end = nullptr;
    const double d = t == "nan" ? NAN : t == "inf" ? INFINITY : std::strtod(t.c_str(), &end);
    if (t != "nan" && t != "inf" && (end == t.c_str() || *end)) fail("not an argument: " + t);
    if (d == std::floor(d) && d >= -8 && d <= 55 && !(d == 0 && std::signbit(d))) return uint8_t(kSmallIntBase + int(d));
    for (int i = 0; i < 32; ++i)
      if ((std::isnan(d) && std::isnan(kEdgeNumbers[i])) || d == kEdgeNumbers[i]) return uint8_t(0x80 + i);
    fail("number not in the edge table: " + t);
  }
  // Splits "a, b(c, d), "e,f"" at its top-level commas.
  std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (quoted) {
        cur += c;
        if (c == '\\' && i + 1 < s.size()) cur += s[++i];
        else if (c == '"') quoted = false;
        continue;
      }
      if (c == '"') quoted = true;
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == ',' && depth == 0) {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!trim(cur).empty()) parts.push_back(cur);
    return parts;
  }
  // The count bits of o and the argument bytes.
  void arguments(size_t opAt, const std::string& list) {
    std::vector<uint8_t> bytes;
    for (const std::string& a : split(list)) bytes.push_back(argument(a));
    if (bytes.size() > 22) fail("more than 22 arguments");
    const size_t n = bytes.size();
    out[opAt] = uint8_t(out[opAt] | (std::min<size_t>(n, 7) << 4));
    if (n >= 7) out.push_back(uint8_t(n - 7));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  void statement(std::string s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && quoted) ++i;
      else if (s[i] == '"') quoted = !quoted;
      else if (s[i] == '#' && !quoted) s.resize(i);
    }
    s = trim(s);
    if (s.empty()) return;
    if (s == "library") {
      out[0] |= 1;
      return;
    }
    if (s.rfind("section ", 0) == 0) {
      static const char* const names[] = {"main", "draw", "create", "collision", "other", "callback", "destroy"};
      const std::string n = trim(s.substr(8));
      for (int i = 0; i < kSectionCount; ++i)
        if (n == names[i]) {
          out.push_back(uint8_t(kSectionMark | (i << 4)));
          return;
        }
      fail("no section " + n);
    }
    if (s == "frame") return out.push_back(kFrame);
    if (s == "collect") return out.push_back(kCollect);
    if (s.rfind("drop ", 0) == 0) {
      out.push_back(kDrop);
      out.push_back(uint8_t(slot(trim(s.substr(5)), false)));
      return;
    }
    if (s.rfind("with ", 0) == 0) {
      out.push_back(kWith);
      out.push_back(argument(s.substr(5)));
      return;
    }
    // Members: "$a = $b.name" and "$b.name = ARG".
    if (s.find('(') == std::string::npos) {
      const size_t eq = s.find('=');
      if (eq == std::string::npos) fail("expected a call or a member");
      const std::string left = trim(s.substr(0, eq)), right = trim(s.substr(eq + 1));
      const size_t dot = left.find('.');
      if (dot != std::string::npos) {
        out.push_back(uint8_t(kMember | 0x80));
        out.push_back(argument(left.substr(0, dot)));
        out.push_back(argument("\"" + left.substr(dot + 1) + "\""));
        out.push_back(argument(right));
        return;
      }
      const size_t rdot = right.rfind('.');
      if (rdot == std::string::npos) fail("expected $a = ARG.name");
      const uint8_t target = argument(right.substr(0, rdot));
      out.push_back(kMember);
      out.push_back(uint8_t(slot(left, true)));
      out.push_back(target);
      out.push_back(argument("\"" + right.substr(rdot + 1) + "\""));
      return;
    }
    uint8_t dest = kDiscard;
    if (s[0] == '$') {
      const size_t eq = s.find('=');
      if (eq == std::string::npos) fail("expected $a = ...");
      const std::string name = trim(s.substr(0, eq));
      s = trim(s.substr(eq + 1));
      dest = uint8_t(slot(name, true));
    }
    const size_t open = s.find('('), close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) fail("expected a call");
    const std::string head = trim(s.substr(0, open)), list = s.substr(open + 1, close - open - 1);
    if (head.rfind("lib ", 0) == 0 || head.rfind("new ", 0) == 0) {
      const bool construct = head[0] == 'n';
      std::string recv = trim(head.substr(4)), method = "toString";
      if (!construct) {
        const size_t dot = recv.rfind('.');
        if (dot == std::string::npos) fail("expected RECV.method");
        method = recv.substr(dot + 1);
        recv = recv.substr(0, dot);
      }
      const size_t at = out.size();
      out.push_back(uint8_t(kLibrary | (construct ? 0x80 : 0)));
      out.push_back(dest);
      uint8_t r = 0;
      bool global = false;
      for (int i = 0; i < 8; ++i)
        if (recv == kLibraryGlobals[i]) r = uint8_t(kSmallIntBase + i), global = true;
      out.push_back(global ? r : argument(recv));
      int m = -1;
      for (int i = 0; i < 32; ++i)
        if (method == kMethods[i]) m = i;
      if (m < 0) fail("no method " + method);
      out.push_back(uint8_t(m));
      arguments(at, list);
      return;
    }
    const size_t at = out.size();
    out.push_back(0);
    const uint32_t h = nameHash(head);
    out.push_back(uint8_t(h >> 16));
    out.push_back(uint8_t(h >> 8));
    out.push_back(uint8_t(h));
    out.push_back(dest);
    arguments(at, list);
  }
  void compile(const fs::path& path) {
    file = path.string();
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
      ++line;
      statement(text);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <text folder> <fuzz folder>\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const char* kind : {"corpus", "crashes"}) {
    const fs::path from = fs::path(argv[1]) / kind, to = fs::path(argv[2]) / kind / "app_handle_script";
    if (!fs::is_directory(from)) continue;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
      if (e.path().extension() != ".txt") continue;
      Compiler c;
      c.compile(e.path());
      std::ofstream(to / e.path().stem(), std::ios::binary)
          .write(reinterpret_cast<const char*>(c.out.data()), std::streamsize(c.out.size()));
      ++written;
    }
  }
  std::printf("%d inputs written\n", written);
  return 0;
}
