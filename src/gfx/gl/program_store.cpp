/*
 * Keeps linked program binaries in a map from a 64-bit key to format and bytes, and moves that map
 * to and from one little-endian file. The file is a 12-byte header (magic, version, count), then
 * for each entry the key, format, length and bytes. Read and Write must agree on this layout, so a
 * change to it needs a new kVersion. Put and a Drop that removes something set the dirty flag,
 * which a successful Write, Read or Clear resets.
 */
#include "gfx/gl/program_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/save_area.h"

namespace {

constexpr char kMagic[4] = {'V', 'X', 'P', 'B'};
constexpr uint32_t kVersion = 1;
// Bounds on what a read believes: a store is a few dozen programs of a few kilobytes.
constexpr size_t kMaxFile = size_t(32) << 20;
constexpr uint32_t kMaxEntries = 4096;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A get that would pass the end returns 0, leaves p where it was and clears ok for good, so
// several reads can share one later check.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  uint64_t get(int bytes) {
    if (end - p < bytes) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
    p += bytes;
    return v;
  }
};

// Makes every missing folder of path's directory.
void makeFolders(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b/c.bin" makes "/a", then "/a/b". Results are ignored,
  // since a folder may already exist and a real failure shows when the file is opened.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    ::mkdir(path.substr(0, at).c_str(), 0700);
}

}  // namespace

uint64_t ProgramStore::Key(std::string_view driver, uint32_t stage, std::string_view source) {
  // FNV-1a over the three, each closed by its length so no two splits of one text collide.
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (std::string_view part : {driver, std::string_view(reinterpret_cast<const char*>(&stage), sizeof stage), source}) {
    mix(part.data(), part.size());
    const uint64_t n = part.size();
    mix(&n, sizeof n);
  }
  return h;
}

bool ProgramStore::Read(const std::string& path) {
  entries_.clear();
  dirty_ = false;
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> data;
  uint8_t chunk[16384];
  // Stops soon after the limit is passed, at most one chunk over, and the size check below then
  // rejects the data.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() <= kMaxFile;)
    data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  if (data.size() > kMaxFile || data.size() < 12 || std::memcmp(data.data(), kMagic, 4) != 0) return false;
  Reader r{data.data() + 4, data.data() + data.size()};
  const uint64_t version = r.get(4), count = r.get(4);
  if (version != kVersion || count > kMaxEntries) return false;
  // Filled apart from entries_, so a failure midway leaves the store empty, not half loaded.
  std::unordered_map<uint64_t, ProgramBinary> read;
  for (uint64_t i = 0; i < count && r.ok; ++i) {
    const uint64_t key = r.get(8);
    ProgramBinary b;
    b.format = uint32_t(r.get(4));
    const uint64_t length = r.get(4);
    if (!r.ok || uint64_t(r.end - r.p) < length) return false;
    b.bytes.assign(r.p, r.p + length);
    r.p += length;
    read[key] = std::move(b);
  }
  if (!r.ok || r.p != r.end) return false;
  entries_ = std::move(read);
  return true;
}

bool ProgramStore::Write(const std::string& path) {
  if (path.empty()) return false;
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  putU32(out, kVersion);
  putU32(out, uint32_t(entries_.size()));
  for (const auto& [key, b] : entries_) {
    putU64(out, key);
    putU32(out, b.format);
    putU32(out, uint32_t(b.bytes.size()));
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
  }
  makeFolders(path);
  // The process id keeps two processes from writing the same temporary file; sharing path's folder
  // lets rename replace it in one step.
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Buffered bytes may reach the file only here, so a full disk can show up first as a failed
  // close.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  dirty_ = false;
  return true;
}

// The pointer survives Puts of other keys, but not removal of its entry by Drop, Clear or Read.
const ProgramBinary* ProgramStore::Find(uint64_t key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

void ProgramStore::Put(uint64_t key, ProgramBinary binary) {
  // A full store ignores new keys but still replaces held ones, keeping the count within what Read
  // accepts.
  if (entries_.size() >= kMaxEntries && !entries_.count(key)) return;
  entries_[key] = std::move(binary);
  dirty_ = true;
}

void ProgramStore::Drop(uint64_t key) {
  if (entries_.erase(key)) dirty_ = true;
}

void ProgramStore::Clear() {
  entries_.clear();
  dirty_ = false;
}

std::string ProgramStore_DefaultPath() {
  std::string base;
  // A relative or empty value is passed over for HOME.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return {};
  }
  if (base.back() != '/') base.push_back('/');
  return base + SaveArea_GameName() + "/programs.bin";
}
