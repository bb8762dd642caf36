// The atlas text reader and the skeleton JSON reader. Every reference (bone, slot, skin, region,
// event, mesh index) is resolved here; an unresolved one fails the whole read with its reason.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "data/json_tokenizer.h"
#include "data/json_value.h"
#include "draw/skeleton_kit/kit.h"

namespace {

// Turns an atlas text and a skeleton JSON into linked records, handing back either a complete
// result or null with a reason recorded. Helpers signal bad input by throwing ReadError, and the
// two public read functions catch it, store its text and free whatever was built so far. The atlas
// side walks the text line by line and asks for textures only once all of it has parsed. The JSON
// side parses to a value tree first, then a Reader fills the skeleton data section by section,
// since later sections look up records made by earlier ones. The tree is released at the end, so
// strings are copied out of it.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Carriage returns count as blanks here, so text with CRLF line ends parses the same as text with
// LF. A string of blanks alone comes back empty, because the second loop stops where the first one
// ended.
std::string trim(std::string s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// "a, b" -> up to four integers; false when fewer than two.
bool ints(const std::string& v, int32_t out[4], int* count) {
  *count = 0;
  // Each part between commas must be a whole number on its own: "12, 34" gives count 2 with 12 and
  // 34, while "12, x" and "12,,34" fail. Reading stops after four numbers and ignores the rest.
  size_t p = 0;
  while (p < v.size() && *count < 4) {
    size_t q = v.find(',', p);
    std::string part = trim(v.substr(p, q == std::string::npos ? std::string::npos : q - p));
    char* end = nullptr;
    long n = std::strtol(part.c_str(), &end, 10);
    // The end pointer must have reached the terminator, which refuses trailing characters such as
    // "12px". The limit of one million either way also catches values strtol had to clamp, and
    // keeps a later sum such as x plus width well inside int32_t.
    if (part.empty() || *end != 0 || n < -1000000 || n > 1000000) return false;
    out[(*count)++] = static_cast<int32_t>(n);
    if (q == std::string::npos) break;
    p = q + 1;
  }
  return *count >= 2;
}

// Frees the records alone and leaves textures be, so it also serves a failed parse, where no
// texture has been asked for yet. The next pointer is saved before each delete because it lives in
// the record being freed.
void disposeAtlasRecords(spAtlas* a) {
  for (spAtlasRegion* r = a->regions; r;) {
    spAtlasRegion* n = r->next;
    delete r;
    r = n;
  }
  for (spAtlasPage* p = a->pages; p;) {
    spAtlasPage* n = p->next;
    delete p;
    p = n;
  }
  delete a;
}

}  // namespace

// ---- Atlas ----

spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name) {
  // The page gets its back pointer here but is not linked into the atlas; the caller appends it to
  // the list, and until then nothing else would free it.
  auto* p = new spAtlasPage;
  p->atlas = atlas;
  p->name = name ? name : "";
  return p;
}

spAtlasRegion* spAtlasRegion_create() {
  return new spAtlasRegion;
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name) {
  if (!atlas || !name) return nullptr;
  // A linear scan in file order, so of several regions sharing a name the first one in the text is
  // found.
  for (spAtlasRegion* r = atlas->regions; r; r = r->next)
    if (r->name == name) return r;
  return nullptr;
}

spAtlas* spAtlas_create(const char* text, int32_t length, const char* dir, void* rendererObject) {
  if (!text || length < 0) {
    spKit_setError("Atlas text missing");
    return nullptr;
  }
  auto* atlas = new spAtlas;
  atlas->rendererObject = rendererObject;
  // The tail pointers let pages and regions be appended in file order without walking the lists.
  // The other two are the parser's state: no page means a page name comes next, a page without a
  // region means page fields, and both together mean region fields.
  spAtlasPage* lastPage = nullptr;
  spAtlasRegion* lastRegion = nullptr;
  spAtlasPage* page = nullptr;
  spAtlasRegion* region = nullptr;
  // Texture requests are put off until the text has parsed in full, so the failure path below has
  // only records to free.
  std::vector<spAtlasPage*> needTexture;
  try {
    int32_t pos = 0;
    int32_t lineNo = 0;
    while (pos < length) {
      int32_t e = pos;
      while (e < length && text[e] != '\n') ++e;
      // The text need not end in a terminator, so each line is copied out by its bounds. A last
      // line without a newline is still read, since the scan also stops at length.
      std::string line(text + pos, static_cast<size_t>(e - pos));
      pos = e + 1;
      ++lineNo;
      // Must be taken before the trim below, which removes the very blanks it looks for.
      const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
      line = trim(line);
      // A blank line ends the current page, so the next non-blank line has to be a page name.
      // Several blank lines in a row do no more than one.
      if (line.empty()) {
        page = nullptr;
        region = nullptr;
        continue;
      }
      const size_t colon = line.find(':');
      if (!page) {
        if (colon != std::string::npos) throw ReadError("Atlas line " + std::to_string(lineNo) + ": page name expected");
        page = spAtlasPage_create(atlas, line.c_str());
        // The page is linked in as soon as it exists, so an error on a later line still frees it
        // through the atlas. Regions are handled the same way.
        if (lastPage)
          lastPage->next = page;
        else
          atlas->pages = page;
        lastPage = page;
        needTexture.push_back(page);
        continue;
      }
      // Inside a page, a line without a colon starts a new region and thereby ends the previous
      // one. If it is indented it was meant as a field, so it is refused rather than taken for a
      // region name.
      if (colon == std::string::npos) {
        if (indented) throw ReadError("Atlas line " + std::to_string(lineNo) + ": field expected");
        region = spAtlasRegion_create();
        region->name = line;
        region->page = page;
        if (lastRegion)
          lastRegion->next = region;
        else
          atlas->regions = region;
        lastRegion = region;
        continue;
      }
      // Only the first colon splits the line, so a value may hold further colons.
      const std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
      int32_t n[4];
      int count = 0;
      // Turns a failed check into an error that names the line and the key. The checks joined to
      // ints by && read n only after ints has succeeded and filled at least two entries.
      auto need = [&](bool ok) {
        if (!ok) throw ReadError("Atlas line " + std::to_string(lineNo) + ": bad value for " + key);
      };
      if (!region) {
        if (key == "size") {
          need(ints(value, n, &count) && n[0] >= 0 && n[1] >= 0);
          page->width = n[0];
          page->height = n[1];
        }
        continue;  // format, filter, repeat: the device decides
      }
      if (key == "rotate") {
        // Any other value leaves the region unturned and raises no error.
        region->rotate = value == "true" || value == "90";
      } else if (key == "xy") {
        need(ints(value, n, &count) && n[0] >= 0 && n[1] >= 0);
        region->x = n[0], region->y = n[1];
      } else if (key == "size") {
        need(ints(value, n, &count) && n[0] >= 0 && n[1] >= 0);
        region->width = n[0], region->height = n[1];
      } else if (key == "orig") {
        need(ints(value, n, &count));
        region->originalWidth = n[0], region->originalHeight = n[1];
      } else if (key == "offset") {
        need(ints(value, n, &count));
        region->offsetX = n[0], region->offsetY = n[1];
      } else if (key == "index") {
        region->index = std::atoi(value.c_str());
      }
    }
    // Texture coordinates are worked out after the whole text is read, because they need the page
    // size together with the region's position, size and rotation, and the fields may come in any
    // order.
    for (spAtlasRegion* r = atlas->regions; r; r = r->next) {
      if (r->originalWidth == 0 && r->originalHeight == 0) {
        r->originalWidth = r->rotate ? r->height : r->width;
        r->originalHeight = r->rotate ? r->width : r->height;
      }
      // Stored size on the page: a turned region lies on its side.
      const int32_t sw = r->rotate ? r->height : r->width, sh = r->rotate ? r->width : r->height;
      // A page without a size line has width 0; dividing by 1 instead avoids a division by zero
      // and leaves the coordinates in pixels.
      const float pw = r->page->width > 0 ? static_cast<float>(r->page->width) : 1.0f;
      const float ph = r->page->height > 0 ? static_cast<float>(r->page->height) : 1.0f;
      // For an unturned region at x 64 with width 32 on a page 256 wide, u is 64 / 256 = 0.25 and
      // u2 is 96 / 256 = 0.375.
      r->u = static_cast<float>(r->x) / pw;
      r->v = static_cast<float>(r->y) / ph;
      r->u2 = static_cast<float>(r->x + sw) / pw;
      r->v2 = static_cast<float>(r->y + sh) / ph;
    }
  } catch (const ReadError& err) {
    // The message is stored first, then every page and region reached so far is freed through the
    // atlas lists.
    spKit_setError(err.what());
    disposeAtlasRecords(atlas);
    return nullptr;
  }
  const std::string d = dir ? dir : "";
  // The directory and page name are joined as they are, so dir has to bring its own trailing
  // separator: "ui/" and "a.png" give "ui/a.png". A null dir counts as no prefix.
  for (spAtlasPage* p : needTexture) _spAtlasPage_createTexture(p, (d + p->name).c_str());
  return atlas;
}

void spAtlas_dispose(spAtlas* atlas) {
  if (!atlas) return;
  // The texture hooks run over all pages before any record is freed, since each hook is handed the
  // page itself.
  for (spAtlasPage* p = atlas->pages; p; p = p->next) _spAtlasPage_disposeTexture(p);
  disposeAtlasRecords(atlas);
}

// ---- JSON ----

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
  auto* j = new spSkeletonJson;
  // The loader belongs to this record and is disposed with it; it is the path by which attachments
  // find their atlas regions.
  j->attachmentLoader = spAtlasAttachmentLoader_create(atlas);
  return j;
}

void spSkeletonJson_dispose(spSkeletonJson* json) {
  if (!json) return;
  spAttachmentLoader_dispose(json->attachmentLoader);
  delete json;
}

namespace {

// Null gives -1, so callers can test the type of an absent member without a null check of their
// own.
int32_t typeOf(const JsonValue* v) {
  return v ? JsonTypeOf(v) : -1;
}
const JsonValue* member(const JsonValue* o, const char* name) {
  // Gives null for a missing or non-object parent as well as for a missing name, so lookups can be
  // nested, as in the members of an animation's "bones".
  return typeOf(o) == JSON_OBJECT ? JsonObjectFind(o, name) : nullptr;
}
// The default is returned for an absent member, for a type other than number or boolean, and for
// NaN or infinity. Optional fields of the wrong type therefore never fail the read.
float num(const JsonValue* o, const char* name, float def) {
  const JsonValue* v = member(o, name);
  if (!v) return def;
  const int32_t t = typeOf(v);
  if (t != JSON_DOUBLE && t != JSON_INT && t != JSON_BOOLEAN) return def;
  const double d = JsonAsDouble(v);
  return std::isfinite(d) ? static_cast<float>(d) : def;
}
int32_t integer(const JsonValue* o, const char* name, int32_t def) {
  const float f = num(o, name, static_cast<float>(def));
  // Converting a float outside the int32_t range is undefined, hence the test before the cast. The
  // upper bound is strict because 2147483648 is exactly representable as a float but is one more
  // than the type can hold.
  return f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : def;
}
const char* str(const JsonValue* o, const char* name) {
  const JsonValue* v = member(o, name);
  // The pointer leads into the parsed tree and dies with it, so whatever outlives the read must
  // copy the text.
  return v && typeOf(v) == JSON_STRING ? v->payload.string : nullptr;
}

// Takes both letter cases; -1 marks a character that is no hex digit.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// "rrggbbaa" or "rrggbb"; false for anything else.
bool parseColour(const char* t, spColor* c, bool alpha) {
  if (!t) return false;
  const size_t n = std::strlen(t);
  if (n != 6 && n != 8) return false;
  // Alpha starts at 1, so six digits mean opaque. Values are gathered here and written to the
  // target only after every digit has passed, which leaves the caller's colour untouched on
  // failure. For example "ff8000" gives 1, 128 / 255 (about 0.502), 0 and alpha 1.
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < n / 2; ++i) {
    const int h = hex(t[2 * i]), l = hex(t[2 * i + 1]);
    if (h < 0 || l < 0) return false;
    v[i] = static_cast<float>(h * 16 + l) / 255.0f;
  }
  c->r = v[0], c->g = v[1], c->b = v[2];
  // With alpha false the last pair of an eight-digit colour must still be valid hex, but its value
  // is dropped and the target keeps its own alpha.
  if (alpha) c->a = v[3];
  return true;
}

// Fills one skeleton data record from a parsed tree. It owns neither the tree, the data nor the
// JSON settings; a throw part way leaves the data partly filled, and the caller then deletes it.
// All lengths and positions are multiplied by the scale on the way in, while angles, scale factors
// and weights are not.
class Reader {
 public:
  Reader(spSkeletonJson* json, spSkeletonData* data) : json_(json), data_(data) {}

  void Read(const JsonValue* root) {
    if (typeOf(root) != JSON_OBJECT) throw ReadError("Skeleton JSON is not an object");
    if (const JsonValue* sk = member(root, "skeleton")) {
      if (const char* v = str(sk, "spine")) data_->version = v;
      if (const char* h = str(sk, "hash")) data_->hash = h;
      data_->x = num(sk, "x", 0), data_->y = num(sk, "y", 0);
      data_->width = num(sk, "width", 0), data_->height = num(sk, "height", 0);
    }
    // The order of these calls matters: slots look up bones, skins look up slots and check bone
    // indices, and animations look up bones, slots, skins and events. Reading a section earlier
    // would make valid references fail as not found.
    Bones(member(root, "bones"));
    if (data_->bones.empty()) throw ReadError("Skeleton has no bones");
    Slots(member(root, "slots"));
    Skins(member(root, "skins"));
    Events(member(root, "events"));
    Animations(member(root, "animations"));
  }

 private:
  // Null and anything that is not a list count as 0, so loops over an optional list simply do not
  // run.
  static int32_t count(const JsonValue* a) { return typeOf(a) == JSON_ARRAY ? JsonArrayLength(a) : 0; }
  static const JsonValue* at(const JsonValue* a, int32_t i) { return JsonArrayItem(a, i); }

  float scale() const { return json_->scale; }

  void Bones(const JsonValue* list) {
    if (!list) return;
    if (typeOf(list) != JSON_ARRAY) throw ReadError("\"bones\" is not a list");
    for (int32_t i = 0; i < count(list); ++i) {
      const JsonValue* b = at(list, i);
      const char* name = str(b, "name");
      if (!name) throw ReadError("Bone without a name");
      // Names are the keys for every later lookup, so a second bone with the same name would be
      // ambiguous and is refused.
      if (spSkeletonData_findBone(data_, name)) throw ReadError(std::string("Duplicate bone: ") + name);
      spBoneData* parent = nullptr;
      if (const char* p = str(b, "parent")) {
        // Only bones already read can be found, so a parent listed after its child, or a first
        // bone that names a parent, fails here. This is what secures the parent-before-child order
        // that the world transform pass relies on.
        parent = spSkeletonData_findBone(data_, p);
        if (!parent) throw ReadError(std::string("Parent bone not found: ") + p);
      } else if (i > 0) {
        throw ReadError(std::string("Bone without a parent after the root: ") + name);
      }
      auto d = std::make_unique<spBoneData>();
      // The index equals the place in the bones list; timelines and weighted vertices refer to
      // bones by it.
      d->index = i;
      d->name = name;
      d->parent = parent;
      d->length = num(b, "length", 0) * scale();
      d->x = num(b, "x", 0) * scale();
      d->y = num(b, "y", 0) * scale();
      d->rotation = num(b, "rotation", 0);
      d->scaleX = num(b, "scaleX", 1);
      d->scaleY = num(b, "scaleY", 1);
      d->shearX = num(b, "shearX", 0);
      d->shearY = num(b, "shearY", 0);
      data_->bones.push_back(std::move(d));
    }
  }

  void Slots(const JsonValue* list) {
    if (!list) return;
    if (typeOf(list) != JSON_ARRAY) throw ReadError("\"slots\" is not a list");
    for (int32_t i = 0; i < count(list); ++i) {
      const JsonValue* s = at(list, i);
      const char* name = str(s, "name");
      const char* bone = str(s, "bone");
      if (!name) throw ReadError("Slot without a name");
      spBoneData* bd = spSkeletonData_findBone(data_, bone);
      if (!bd) throw ReadError(std::string("Slot bone not found: ") + (bone ? bone : ""));
      auto d = std::make_unique<spSlotData>();
      d->index = i;
      d->name = name;
      d->boneData = bd;
      if (const char* c = str(s, "color"))
        if (!parseColour(c, &d->color, true)) throw ReadError(std::string("Bad slot colour: ") + c);
      if (const char* c = str(s, "dark")) {
        if (!parseColour(c, &d->darkColor, false)) throw ReadError(std::string("Bad dark colour: ") + c);
        // The dark colour's alpha carries no data and is pinned to 1. The separate flag is needed
        // because black is a valid dark colour and cannot stand for "none".
        d->darkColor.a = 1;
        d->hasDarkColor = true;
      }
      if (const char* a = str(s, "attachment")) {
        // The flag keeps a slot without a setup attachment apart from one whose attachment has an
        // empty name.
        d->hasAttachmentName = true;
        d->attachmentName = a;
      }
      // An unknown blend name is no error: the slot keeps normal blending.
      if (const char* blend = str(s, "blend")) {
        if (!std::strcmp(blend, "additive")) d->blendMode = SP_BLEND_MODE_ADDITIVE;
        else if (!std::strcmp(blend, "multiply")) d->blendMode = SP_BLEND_MODE_MULTIPLY;
        else if (!std::strcmp(blend, "screen")) d->blendMode = SP_BLEND_MODE_SCREEN;
      }
      data_->slots.push_back(std::move(d));
    }
  }

  void Vertices(const JsonValue* att, spVertexAttachment* a, int32_t vertexCount) {
    const JsonValue* v = member(att, "vertices");
    const int32_t n = count(v);
    a->worldVerticesLength = vertexCount * 2;
    // The length alone tells the two layouts apart. Plain vertices take 2 numbers each, while a
    // weighted vertex with one bone already takes 5 (count, bone, x, y, weight), so a list that
    // gives every vertex a bone is always longer.
    if (n == vertexCount * 2) {
      a->vertices.resize(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) a->vertices[static_cast<size_t>(i)] = static_cast<float>(JsonAsDouble(at(v, i))) * scale();
      return;
    }
    // Weighted: per vertex a bone count, then (bone, x, y, weight) per bone.
    int32_t i = 0;
    for (int32_t k = 0; k < vertexCount; ++k) {
      if (i >= n) throw ReadError("Weighted vertices end early: " + a->name);
      const int32_t bc = JsonAsInt(at(v, i++));
      // Checked before multiplying: a count from the file can be anything up to INT32_MAX.
      if (bc < 0 || bc > (n - i) / 4) throw ReadError("Weighted vertices end early: " + a->name);
      // The two arrays run at different paces: a vertex on bones 0 and 3 adds 2, 0, 3 to bones and
      // six floats (x, y, weight twice) to vertices. Code that walks them must advance both
      // together.
      a->bones.push_back(bc);
      for (int32_t b = 0; b < bc; ++b) {
        const int32_t bone = JsonAsInt(at(v, i));
        if (bone < 0 || bone >= static_cast<int32_t>(data_->bones.size()))
          throw ReadError("Weighted vertex bone out of range: " + a->name);
        a->bones.push_back(bone);
        a->vertices.push_back(static_cast<float>(JsonAsDouble(at(v, i + 1))) * scale());
        a->vertices.push_back(static_cast<float>(JsonAsDouble(at(v, i + 2))) * scale());
        // A weight is a share, not a length, so it is the one value of the three that is not
        // scaled.
        a->vertices.push_back(static_cast<float>(JsonAsDouble(at(v, i + 3))));
        i += 4;
      }
    }
    // Leftover numbers mean the vertex count and the list disagree, so the read fails rather than
    // dropping them.
    if (i != n) throw ReadError("Vertex list does not match its count: " + a->name);
  }

  spAttachment* Attachment(const JsonValue* att, spSkin* skin, int32_t slotIndex, const char* name) {
    const char* typeName = str(att, "type");
    const char* path = str(att, "path");
    // Without a path of its own, the attachment's name doubles as the region to look for in the
    // atlas.
    if (!path) path = name;
    spAttachmentType type = SP_ATTACHMENT_REGION;
    // A missing type means a region. The three kinds that return null are skipped by the caller
    // without an error, whereas an unknown name fails the read.
    if (!typeName || !std::strcmp(typeName, "region")) type = SP_ATTACHMENT_REGION;
    else if (!std::strcmp(typeName, "mesh")) type = SP_ATTACHMENT_MESH;
    else if (!std::strcmp(typeName, "boundingbox")) type = SP_ATTACHMENT_BOUNDING_BOX;
    else if (!std::strcmp(typeName, "clipping")) type = SP_ATTACHMENT_CLIPPING;
    else if (!std::strcmp(typeName, "path") || !std::strcmp(typeName, "point") || !std::strcmp(typeName, "linkedmesh"))
      return nullptr;  // kinds the engine never draws or tests
    else
      throw ReadError(std::string("Unknown attachment type: ") + typeName);
    spAttachment* a = spAttachmentLoader_createAttachment(json_->attachmentLoader, skin, type, name, path);
    if (!a) throw ReadError(json_->attachmentLoader->error + " (attachment " + name + ")");
    // Holds the attachment while its fields are read, so that any throw below frees it. The raw
    // pointers in the cases only borrow it, and the release at the end passes ownership to the
    // caller.
    std::unique_ptr<spAttachment> hold(a);
    switch (type) {
      case SP_ATTACHMENT_REGION: {
        auto* r = static_cast<spRegionAttachment*>(a);
        r->x = num(att, "x", 0) * scale();
        r->y = num(att, "y", 0) * scale();
        r->scaleX = num(att, "scaleX", 1);
        r->scaleY = num(att, "scaleY", 1);
        r->rotation = num(att, "rotation", 0);
        // The default of 32 is in the file's units and is scaled like a given size: with scale 0.5
        // a missing width becomes 16.
        r->width = num(att, "width", 32) * scale();
        r->height = num(att, "height", 32) * scale();
        if (const char* c = str(att, "color"))
          if (!parseColour(c, &r->color, true)) throw ReadError(std::string("Bad colour: ") + c);
        // Called once position, scale, rotation and size are set. Moving it above them would run
        // it on the default values.
        spRegionAttachment_updateOffset(r);
        break;
      }
      case SP_ATTACHMENT_MESH: {
        auto* m = static_cast<spMeshAttachment*>(a);
        if (const char* c = str(att, "color"))
          if (!parseColour(c, &m->color, true)) throw ReadError(std::string("Bad colour: ") + c);
        m->width = num(att, "width", 32) * scale();
        m->height = num(att, "height", 32) * scale();
        const JsonValue* uvs = member(att, "uvs");
        const int32_t nu = count(uvs);
        // The uvs list also fixes the mesh's vertex count, at two numbers per vertex; six numbers
        // are the three vertices of a single triangle.
        if (nu < 6 || nu % 2) throw ReadError(std::string("Mesh needs three or more uvs: ") + name);
        m->regionUVs.resize(static_cast<size_t>(nu));
        for (int32_t i = 0; i < nu; ++i) m->regionUVs[static_cast<size_t>(i)] = static_cast<float>(JsonAsDouble(at(uvs, i)));
        Vertices(att, m, nu / 2);
        const JsonValue* tris = member(att, "triangles");
        const int32_t nt = count(tris);
        if (nt < 3 || nt % 3) throw ReadError(std::string("Mesh triangles must come in threes: ") + name);
        m->triangles.resize(static_cast<size_t>(nt));
        for (int32_t i = 0; i < nt; ++i) {
          const int32_t k = JsonAsInt(at(tris, i));
          // Every index is checked against the vertex count here, so code that draws or clips the
          // mesh can look up vertices without testing again.
          if (k < 0 || k >= nu / 2) throw ReadError(std::string("Mesh index past the vertex count: ") + name);
          m->triangles[static_cast<size_t>(i)] = static_cast<uint16_t>(k);
        }
        m->trianglesCount = nt;
        // The hull is some of the mesh's vertices; a count from the file past them (or below 0) is
        // held to them, and doubling it cannot overflow.
        m->hullLength = std::clamp(integer(att, "hull", 0), 0, nu / 2) * 2;
        // Runs last because it maps the region-relative uvs, read above, onto the page.
        spMeshAttachment_updateUVs(m);
        break;
      }
      case SP_ATTACHMENT_BOUNDING_BOX:
      case SP_ATTACHMENT_CLIPPING: {
        auto* v = static_cast<spVertexAttachment*>(a);
        const int32_t vc = integer(att, "vertexCount", 0);
        // Three points are the least that enclose an area. The upper limit also keeps the doubling
        // of the count in Vertices far from overflow.
        if (vc < 3 || vc > 65535) throw ReadError(std::string("Polygon needs three or more vertices: ") + name);
        Vertices(att, v, vc);
        if (type == SP_ATTACHMENT_CLIPPING) {
          auto* c = static_cast<spClippingAttachment*>(a);
          if (const char* end = str(att, "end")) {
            // The lookup works because slots are read before skins. Without an "end" member the
            // end slot stays null.
            c->endSlot = spSkeletonData_findSlot(data_, end);
            if (!c->endSlot) throw ReadError(std::string("Clipping end slot not found: ") + end);
          }
        }
        break;
      }
      default:
        break;
    }
    (void)slotIndex;
    return hold.release();
  }

  void Skins(const JsonValue* skins) {
    // Skins are nested objects: skin name, then slot name, then attachment name. A slot entry
    // whose value yields no members adds nothing.
    const JsonObjectBody* body = JsonObjectMembers(skins);
    if (!body) return;
    for (int32_t i = 0; i < body->count; ++i) {
      auto skin = std::make_unique<spSkin>();
      skin->name = body->members[i].name;
      const JsonObjectBody* slots = JsonObjectMembers(body->members[i].value);
      for (int32_t s = 0; slots && s < slots->count; ++s) {
        const char* slotName = slots->members[s].name;
        spSlotData* slot = spSkeletonData_findSlot(data_, slotName);
        if (!slot) throw ReadError(std::string("Skin slot not found: ") + slotName);
        const JsonObjectBody* atts = JsonObjectMembers(slots->members[s].value);
        for (int32_t k = 0; atts && k < atts->count; ++k) {
          const char* attName = atts->members[k].name;
          // The skin takes ownership of the attachment when it is added. A null result is one of
          // the skipped kinds and leaves no entry, so looking that name up later finds nothing.
          if (spAttachment* a = Attachment(atts->members[k].value, skin.get(), slot->index, attName))
            spSkin_addAttachment(skin.get(), slot->index, attName, a);
        }
      }
      // The plain pointer stays valid after the move below, since moving the unique_ptr hands over
      // the skin without relocating it.
      if (skin->name == "default") data_->defaultSkin = skin.get();
      data_->skins.push_back(std::move(skin));
    }
  }

  void Events(const JsonValue* events) {
    const JsonObjectBody* body = JsonObjectMembers(events);
    for (int32_t i = 0; body && i < body->count; ++i) {
      const JsonValue* e = body->members[i].value;
      auto d = std::make_unique<spEventData>();
      d->name = body->members[i].name;
      d->intValue = integer(e, "int", 0);
      d->floatValue = num(e, "float", 0);
      if (const char* s = str(e, "string")) {
        d->hasString = true;
        d->stringValue = s;
      }
      // Volume and balance are read only alongside an audio path; otherwise the record keeps its
      // defaults of 1 and 0.
      if (const char* a = str(e, "audio")) {
        d->audioPath = a;
        d->volume = num(e, "volume", 1);
        d->balance = num(e, "balance", 0);
      }
      data_->events.push_back(std::move(d));
    }
  }

  // A key without a curve is linear, and so is one with an unknown curve string or a list of fewer
  // than four numbers.
  static spCurve Curve(const JsonValue* key) {
    spCurve c;
    const JsonValue* v = member(key, "curve");
    if (!v) return c;
    if (typeOf(v) == JSON_STRING) {
      if (!std::strcmp(v->payload.string, "stepped")) c.kind = 1;
      return c;
    }
    if (typeOf(v) == JSON_ARRAY && JsonArrayLength(v) >= 4) {
      c.kind = 2;
      // Only the x values are clamped. They run along time, and within 0..1 the curve cannot turn
      // back on itself; the y values may leave that range, which lets a motion overshoot its
      // target.
      auto f = [&](int32_t i) { return std::clamp(static_cast<float>(JsonAsDouble(JsonArrayItem(v, i))), 0.0f, 1.0f); };
      c.cx1 = f(0), c.cy1 = static_cast<float>(JsonAsDouble(JsonArrayItem(v, 1)));
      c.cx2 = f(2), c.cy2 = static_cast<float>(JsonAsDouble(JsonArrayItem(v, 3)));
      return c;
    }
    if (typeOf(v) == JSON_DOUBLE || typeOf(v) == JSON_INT) {
      // The split form: curve holds cx1, then c2..c4 beside it.
      c.kind = 2;
      c.cx1 = std::clamp(static_cast<float>(JsonAsDouble(v)), 0.0f, 1.0f);
      // Missing parts take the values of a curve that starts and ends flat: "curve": 0.25 with
      // "c3": 0.75 gives the control points (0.25, 0) and (0.75, 1).
      c.cy1 = num(key, "c2", 0);
      c.cx2 = std::clamp(num(key, "c3", 1), 0.0f, 1.0f);
      c.cy2 = num(key, "c4", 1);
    }
    return c;
  }

  // Keys of a bone or colour timeline; the duration grows to the last key.
  template <typename Fill>
  void Keys(const JsonValue* keys, spKeyedTimeline* t, float* duration, Fill fill) {
    // The caller must have set the timeline's width beforehand, as it decides how many values each
    // key takes. Something that is not a list counts as no keys and is refused.
    const int32_t n = count(keys);
    if (n == 0) throw ReadError("Timeline without keys");
    // Starting at minus infinity lets the first key have any time. Later keys may repeat the
    // previous time but not go below it, since sampling relies on ordered times.
    float prev = -INFINITY;
    for (int32_t i = 0; i < n; ++i) {
      const JsonValue* k = at(keys, i);
      const float time = num(k, "time", 0);
      if (time < prev) throw ReadError("Timeline keys out of time order");
      prev = time;
      t->times.push_back(time);
      // Each key appends exactly width zeroed values and fill writes into them in place. The
      // pointer is good only for that call, because the next resize may move the array. Times and
      // curves grow by one per key, so index i means the same key in all three.
      const size_t base = t->values.size();
      t->values.resize(base + static_cast<size_t>(t->width));
      fill(k, &t->values[base]);
      t->curves.push_back(Curve(k));
    }
    *duration = std::max(*duration, t->times.back());
  }

  void Animation(const char* name, const JsonValue* a) {
    auto anim = std::make_unique<spAnimation>();
    anim->name = name;
    // Grows to the latest key of any timeline. It starts at 0, so an animation without timelines
    // has duration 0.
    float duration = 0;
    const JsonObjectBody* bones = JsonObjectMembers(member(a, "bones"));
    for (int32_t i = 0; bones && i < bones->count; ++i) {
      spBoneData* bone = spSkeletonData_findBone(data_, bones->members[i].name);
      if (!bone) throw ReadError(std::string("Animation bone not found: ") + bones->members[i].name);
      const JsonObjectBody* tls = JsonObjectMembers(bones->members[i].value);
      for (int32_t k = 0; tls && k < tls->count; ++k) {
        const std::string kind = tls->members[k].name;
        const JsonValue* keys = tls->members[k].value;
        spTimelineType type;
        if (kind == "rotate") type = SP_TIMELINE_ROTATE;
        else if (kind == "translate") type = SP_TIMELINE_TRANSLATE;
        else if (kind == "scale") type = SP_TIMELINE_SCALE;
        else if (kind == "shear") type = SP_TIMELINE_SHEAR;
        else throw ReadError("Unknown bone timeline: " + kind);
        auto t = std::make_unique<spBoneTimeline>(type);
        t->target = bone->index;
        // Rotation keys one angle, the other kinds an x and y pair. Only translations are lengths
        // and get the scale; a scale key left without a component means 1, the others 0. With
        // scale 0.5, a translate key with only x = 10 becomes 5 and 0.
        t->width = type == SP_TIMELINE_ROTATE ? 1 : 2;
        const float s = type == SP_TIMELINE_TRANSLATE ? scale() : 1.0f;
        const float def = type == SP_TIMELINE_SCALE ? 1.0f : 0.0f;
        Keys(keys, t.get(), &duration, [&](const JsonValue* key, float* out) {
          if (type == SP_TIMELINE_ROTATE) {
            out[0] = num(key, "angle", 0);
          } else {
            out[0] = num(key, "x", def) * s;
            out[1] = num(key, "y", def) * s;
          }
        });
        anim->timelines.push_back(std::move(t));
      }
    }
    const JsonObjectBody* slots = JsonObjectMembers(member(a, "slots"));
    for (int32_t i = 0; slots && i < slots->count; ++i) {
      spSlotData* slot = spSkeletonData_findSlot(data_, slots->members[i].name);
      if (!slot) throw ReadError(std::string("Animation slot not found: ") + slots->members[i].name);
      const JsonObjectBody* tls = JsonObjectMembers(slots->members[i].value);
      for (int32_t k = 0; tls && k < tls->count; ++k) {
        const std::string kind = tls->members[k].name;
        const JsonValue* keys = tls->members[k].value;
        if (kind == "attachment") {
          auto t = std::make_unique<spAttachmentTimeline>();
          t->target = slot->index;
          for (int32_t j = 0; j < count(keys); ++j) {
            const JsonValue* key = at(keys, j);
            t->times.push_back(num(key, "time", 0));
            const char* n = str(key, "name");
            // A key without a name is kept and marked, so it stays distinct from a key with an
            // empty name. The three lists stay the same length, one entry per key.
            t->hasName.push_back(n != nullptr);
            t->names.emplace_back(n ? n : "");
          }
          if (t->times.empty()) throw ReadError("Timeline without keys");
          if (!std::is_sorted(t->times.begin(), t->times.end())) throw ReadError("Timeline keys out of time order");
          duration = std::max(duration, t->times.back());
          anim->timelines.push_back(std::move(t));
        } else if (kind == "color" || kind == "twoColor") {
          const bool two = kind == "twoColor";
          auto t = std::make_unique<spColorTimeline>(two ? SP_TIMELINE_TWOCOLOR : SP_TIMELINE_COLOR);
          t->target = slot->index;
          // Four values are red, green, blue and alpha; seven add the dark red, green and blue.
          // The dark colour has no alpha of its own.
          t->width = two ? 7 : 4;
          Keys(keys, t.get(), &duration, [&](const JsonValue* key, float* out) {
            spColor light, dark{0, 0, 0, 1};
            const char* c = str(key, two ? "light" : "color");
            // Key colours have no default: a missing colour fails the read just as a malformed one
            // does, unlike the optional colour of a slot or attachment.
            if (!parseColour(c, &light, true)) throw ReadError(std::string("Bad key colour: ") + (c ? c : ""));
            if (two && !parseColour(str(key, "dark"), &dark, false)) throw ReadError("Bad dark key colour");
            out[0] = light.r, out[1] = light.g, out[2] = light.b, out[3] = light.a;
            if (two) out[4] = dark.r, out[5] = dark.g, out[6] = dark.b;
          });
          anim->timelines.push_back(std::move(t));
        } else {
          throw ReadError("Unknown slot timeline: " + kind);
        }
      }
    }
    const JsonObjectBody* deformSkins = JsonObjectMembers(member(a, "deform"));
    // The same section under a second key, looked at only when "deform" yields no members.
    if (!deformSkins) deformSkins = JsonObjectMembers(member(a, "ffd"));
    for (int32_t i = 0; deformSkins && i < deformSkins->count; ++i) {
      spSkin* skin = spSkeletonData_findSkin(data_, deformSkins->members[i].name);
      if (!skin) throw ReadError(std::string("Deform skin not found: ") + deformSkins->members[i].name);
      const JsonObjectBody* slotsD = JsonObjectMembers(deformSkins->members[i].value);
      for (int32_t s = 0; slotsD && s < slotsD->count; ++s) {
        spSlotData* slot = spSkeletonData_findSlot(data_, slotsD->members[s].name);
        if (!slot) throw ReadError(std::string("Deform slot not found: ") + slotsD->members[s].name);
        const JsonObjectBody* atts = JsonObjectMembers(slotsD->members[s].value);
        for (int32_t k = 0; atts && k < atts->count; ++k) {
          spAttachment* att = spSkin_getAttachment(skin, slot->index, atts->members[k].name);
          // The type check is what makes the cast below valid, because region attachments have no
          // vertex list. Skipped kinds such as paths never entered the skin and so end up here as
          // not found.
          if (!att || (att->type != SP_ATTACHMENT_MESH && att->type != SP_ATTACHMENT_BOUNDING_BOX &&
                       att->type != SP_ATTACHMENT_CLIPPING))
            throw ReadError(std::string("Deform attachment not found: ") + atts->members[k].name);
          auto* va = static_cast<spVertexAttachment*>(att);
          auto t = std::make_unique<spDeformTimeline>();
          t->target = slot->index;
          // Borrowed from the skin, which the same skeleton data owns, so the pointer lives as
          // long as this timeline.
          t->attachment = va;
          // The number of offsets a frame holds. Plain vertices have one per coordinate; weighted
          // ones store x, y and weight per bone but only x and y can be offset, so 12 stored
          // floats give 12 / 3 * 2 = 8.
          const size_t len = va->bones.empty() ? va->vertices.size() : va->vertices.size() / 3 * 2;
          const JsonValue* keys = atts->members[k].value;
          for (int32_t j = 0; j < count(keys); ++j) {
            const JsonValue* key = at(keys, j);
            const float time = num(key, "time", 0);
            if (!t->times.empty() && time < t->times.back()) throw ReadError("Timeline keys out of time order");
            t->times.push_back(time);
            // Keys may list just a run of offsets beginning at "offset"; the rest stay 0. A key
            // without vertices is thus a full frame of zeros, meaning the setup shape. Full-length
            // frames let two keys be blended index by index.
            std::vector<float> f(len, 0.0f);
            const JsonValue* verts = member(key, "vertices");
            const int32_t start = integer(key, "offset", 0), n = count(verts);
            if (start < 0 || static_cast<size_t>(start) + static_cast<size_t>(n) > len)
              throw ReadError(std::string("Deform key past the vertex count: ") + atts->members[k].name);
            for (int32_t v = 0; v < n; ++v)
              f[static_cast<size_t>(start + v)] = static_cast<float>(JsonAsDouble(at(verts, v))) * scale();
            t->frames.push_back(std::move(f));
            t->curves.push_back(Curve(key));
          }
          if (t->times.empty()) throw ReadError("Timeline without keys");
          duration = std::max(duration, t->times.back());
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    // The second spelling is tried only when the first is absent, and the same variable then holds
    // whichever was found.
    if (const JsonValue* order = member(a, "drawOrder"); order || (order = member(a, "draworder"))) {
      auto t = std::make_unique<spDrawOrderTimeline>();
      const int32_t slotCount = static_cast<int32_t>(data_->slots.size());
      for (int32_t j = 0; j < count(order); ++j) {
        const JsonValue* key = at(order, j);
        const float time = num(key, "time", 0);
        if (!t->frames.empty() && time < t->frames.back()) throw ReadError("Timeline keys out of time order");
        t->frames.push_back(time);
        // Stays empty when the key has no offsets, which stands for the setup order.
        std::vector<int32_t> drawOrder;
        if (const JsonValue* offsets = member(key, "offsets")) {
          // Entry p will hold the setup index of the slot drawn at place p, with -1 marking a free
          // place. Listed slots are placed first by their offset, then the others fill the gaps in
          // their old order. With four slots and slot 1 moved by 2, place 3 gets 1, the others are
          // 0, 2, 3, and the result is 0, 2, 3, 1.
          drawOrder.assign(static_cast<size_t>(slotCount), -1);
          std::vector<int32_t> unchanged;
          int32_t orig = 0;
          for (int32_t o = 0; o < count(offsets); ++o) {
            const JsonValue* off = at(offsets, o);
            spSlotData* slot = spSkeletonData_findSlot(data_, str(off, "slot"));
            if (!slot) throw ReadError("Draw order slot not found");
            while (orig != slot->index && orig < slotCount) unchanged.push_back(orig++);
            const int32_t to = orig + integer(off, "offset", 0);
            // Besides the range, this refuses two slots aimed at the same place, which would lose
            // one of them from the order.
            if (orig >= slotCount || to < 0 || to >= slotCount || drawOrder[static_cast<size_t>(to)] != -1)
              throw ReadError("Draw order offset out of range");
            drawOrder[static_cast<size_t>(to)] = orig++;
          }
          while (orig < slotCount) unchanged.push_back(orig++);
          // Both the places and the unmoved slots are taken from the back, which keeps the unmoved
          // slots in their relative order.
          for (int32_t s = slotCount - 1; s >= 0; --s)
            if (drawOrder[static_cast<size_t>(s)] == -1) {
              if (unchanged.empty()) throw ReadError("Draw order offset out of range");
              drawOrder[static_cast<size_t>(s)] = unchanged.back();
              unchanged.pop_back();
            }
        }
        t->drawOrders.push_back(std::move(drawOrder));
      }
      // An empty list adds no timeline and is no error here, unlike the bone, slot and deform
      // timelines above; the event list below is treated the same way.
      if (!t->frames.empty()) {
        duration = std::max(duration, t->frames.back());
        anim->timelines.push_back(std::move(t));
      }
    }
    if (const JsonValue* events = member(a, "events")) {
      auto t = std::make_unique<spEventTimeline>();
      for (int32_t j = 0; j < count(events); ++j) {
        const JsonValue* key = at(events, j);
        spEventData* ed = spSkeletonData_findEvent(data_, str(key, "name"));
        if (!ed) throw ReadError(std::string("Event not found: ") + (str(key, "name") ? str(key, "name") : ""));
        auto ev = std::make_unique<spEvent>();
        ev->data = ed;
        ev->time = num(key, "time", 0);
        // Equal times are allowed, so several events can fire at one moment; they keep the order
        // of the file.
        if (!t->frames.empty() && ev->time < t->frames.back()) throw ReadError("Timeline keys out of time order");
        // Number, volume and balance fall back to the event's definition, so a key needs to give
        // only what differs from it.
        ev->intValue = integer(key, "int", ed->intValue);
        ev->floatValue = num(key, "float", ed->floatValue);
        if (const char* s = str(key, "string")) {
          ev->hasString = true;
          ev->stringValue = s;
        }
        ev->volume = num(key, "volume", ed->volume);
        ev->balance = num(key, "balance", ed->balance);
        t->frames.push_back(ev->time);
        t->events.push_back(std::move(ev));
      }
      if (!t->frames.empty()) {
        duration = std::max(duration, t->frames.back());
        anim->timelines.push_back(std::move(t));
      }
    }
    anim->duration = duration;
    // Gathered only after every timeline is in place, then sorted so that an id can be found by
    // binary search. An id joins the timeline type in the top byte with the bone or slot index
    // below it.
    for (const auto& t : anim->timelines) anim->propertyIds.push_back(t->propertyId());
    std::sort(anim->propertyIds.begin(), anim->propertyIds.end());
    data_->animations.push_back(std::move(anim));
  }

  void Animations(const JsonValue* anims) {
    const JsonObjectBody* body = JsonObjectMembers(anims);
    for (int32_t i = 0; body && i < body->count; ++i) Animation(body->members[i].name, body->members[i].value);
  }

  spSkeletonJson* json_;
  spSkeletonData* data_;
};

}  // namespace

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text, int32_t length) {
  // Cleared first because an empty error is what marks success further down; text left from an
  // earlier failed read would make this one fail too.
  json->error.clear();
  if (!text) {
    json->error = "Skeleton JSON missing";
    spKit_setError(json->error);
    return nullptr;
  }
  JsonTokenizer* tok = JsonTokenizerNew();
  if (!tok) {
    json->error = "Out of memory";
    return nullptr;
  }
  JsonValue* root = JsonTokenizerRun(tok, text, length);
  // Read before the tokenizer is freed, because the message for a failed parse is made from it.
  const int64_t err = tok->error;
  JsonTokenizerFree(tok);
  if (!root) {
    json->error = std::string("Invalid skeleton JSON: ") + JsonTokenizerErrorText(err);
    spKit_setError(json->error);
    return nullptr;
  }
  auto* data = new spSkeletonData;
  try {
    Reader(json, data).Read(root);
  } catch (const ReadError& e) {
    // Every ReadError raised in this file carries some text, so the test for an empty error below
    // cannot miss a failure.
    json->error = e.what();
  }
  // Released on success and failure alike. By now the skeleton data holds its own copies of all
  // names and the error text has been copied too, so nothing points into the tree.
  JsonRelease(root);
  if (!json->error.empty()) {
    spKit_setError(json->error);
    // Deleting the record also frees the bones, slots, skins and animations read before the
    // failure, since it holds them through unique_ptr.
    delete data;
    return nullptr;
  }
  // Ownership passes to the caller.
  return data;
}
