// Any bytes as the index of a small table: attached, walked, sought and
// checked, they give records or a dbf::Error, never a crash, a hang or a
// read out of bounds.
#include "dbf/error.h"
#include "dbf/table.h"
#include "scratch.h"

namespace {

// The table the indexes describe: built once, never written again.
const std::filesystem::path& table() {
  static const std::filesystem::path path = [] {
    const auto p = fuzzFolder() / "asiste.dbf";
    dbf::Table::create(p, {{"codpersona", 'C', 8, 0}, {"hora", 'C', 8, 0}});
    dbf::Table t = dbf::Table::open(p, dbf::exclusive("asiste"));
    for (int i = 0; i < 120; ++i) {
      t.append();
      t.setText("codpersona", std::to_string(10000000 + (i * 37) % 120));
      t.setText("hora", "08:00:00");
    }
    return p;
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& t0 = table();
  const auto index = fuzzFolder() / "iasiscod.ntx";
  writeFile(index, data, size);
  try {
    dbf::OpenOptions o = dbf::exclusive("asiste");
    o.readOnly = true;
    dbf::Table t = dbf::Table::open(t0, o);
    t.setIndexes({index});
    int walked = 0;
    for (t.goTop(); !t.eof() && walked < 1000; t.skip()) ++walked;
    for (t.goBottom(); !t.bof() && walked < 2000; t.skip(-1)) ++walked;
    for (const char* key : {"10000005", "1000011908:00:00", "", "2"}) (void)t.seek(key);
    (void)t.check();
  } catch (const dbf::Error&) {}
  return 0;
}
