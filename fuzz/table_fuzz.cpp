// Any bytes as a table file: opened, walked, sought and checked, they give
// records or a dbf::Error, never a crash, a hang or a read out of bounds.
#include "dbf/error.h"
#include "dbf/table.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto table = fuzzFolder() / "fuzz.dbf";
  // The first byte says whether the rest comes with a memo file: the part
  // after the first 0xFF 0x00 pair, when there is one.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto cut = bytes.find(std::string("\xFF\x00", 2));
  std::filesystem::remove(fuzzFolder() / "fuzz.dbt");
  if (cut != std::string::npos) {
    writeFile(fuzzFolder() / "fuzz.dbt", data + cut + 2, size - cut - 2);
    bytes.resize(cut);
  }
  writeFile(table, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  try {
    dbf::OpenOptions o = dbf::exclusive("fuzz");
    o.readOnly = true;
    dbf::Table t = dbf::Table::open(table, o);
    if (!t.isOpen()) return 0;
    int walked = 0;
    for (t.goTop(); !t.eof() && walked < 10000; t.skip()) {
      ++walked;
      for (int f = 0; f < t.fieldCount(); ++f) {
        if (t.fields()[static_cast<std::size_t>(f)].type == dbf::FieldType::Memo)
          (void)t.memo(f);
        else
          (void)t.text(f);
      }
    }
    (void)t.check();
  } catch (const dbf::Error&) {}
  return 0;
}
