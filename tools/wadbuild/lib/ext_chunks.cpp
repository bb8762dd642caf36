/*
 * Writes the EXTN chunk as nested offset tables: packages, the files of each package and the
 * functions of each file. At every level the count and the references go out first, then the
 * records, each bound to the label its reference used, so a record can be reached by its index.
 * Empty texts become a zero word instead of a pooled string.
 */
#include "wadbuild/ext_chunks.h"

namespace wadbuild {

namespace {

void textOrNone(Chunk& c, const std::string& s) {
  if (s.empty())
    c.u32(0);
  else
    c.text(s);
}

}  // namespace

void writeExtn(WadBuilder& b, const std::vector<ExtPackageDesc>& packages) {
  Chunk& c = b.add("EXTN");
  c.u32(static_cast<uint32_t>(packages.size()));
  std::vector<Label> records;
  for (const ExtPackageDesc& p : packages) {
    // An empty package keeps its slot as a null reference, so the packages after it keep their
    // index; the record loop skips it by testing the same label.
    records.push_back(p.empty ? Label{} : b.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < packages.size(); ++i) {
    const ExtPackageDesc& p = packages[i];
    if (!records[i]) continue;
    c.bind(records[i]);
    textOrNone(c, p.name);
    textOrNone(c, p.secondText);
    textOrNone(c, p.thirdText);
    c.u32(static_cast<uint32_t>(p.files.size()));
    std::vector<Label> files;
    for (size_t k = 0; k < p.files.size(); ++k) {
      files.push_back(b.newLabel());
      c.ref(files.back());
    }
    for (size_t k = 0; k < p.files.size(); ++k) {
      const ExtFileDesc& f = p.files[k];
      c.bind(files[k]);
      textOrNone(c, f.fileName);
      textOrNone(c, f.finalFunction);
      textOrNone(c, f.initFunction);
      c.i32(f.kind);
      c.u32(static_cast<uint32_t>(f.functions.size()));
      std::vector<Label> fns;
      for (size_t j = 0; j < f.functions.size(); ++j) {
        fns.push_back(b.newLabel());
        c.ref(fns.back());
      }
      for (size_t j = 0; j < f.functions.size(); ++j) {
        const ExtFunctionDesc& fn = f.functions[j];
        c.bind(fns[j]);
        textOrNone(c, fn.name);
        c.i32(fn.id);
        c.i32(fn.kind);
        c.i32(fn.resultType);
        textOrNone(c, fn.externalName);
        c.u32(static_cast<uint32_t>(fn.argumentTypes.size()));
        for (int32_t t : fn.argumentTypes) c.i32(t);
      }
    }
  }
}

}  // namespace wadbuild
