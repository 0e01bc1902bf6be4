// Writes the binary seeds of the table and index fuzzers into the folders
// given: a small table with a memo field (its memo file after a 0xFF 0x00
// pair, as the table fuzzer takes it) and an index of a table like the one
// the index fuzzer builds.
#include "dbf/table.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "uso: fuzz_seeds <carpeta de trabajo> <semillas de tabla> <semillas de indice>\n";
    return 2;
  }
  const fs::path work = argv[1], tables = argv[2], indexes = argv[3];
  fs::create_directories(work);
  fs::create_directories(tables);
  fs::create_directories(indexes);
  dbf::Table::create(work / "nota", {{"codigo", 'C', 8, 0},
                                     {"fecha", 'D', 8, 0},
                                     {"horas", 'N', 5, 2},
                                     {"activo", 'L', 1, 0},
                                     {"texto", 'M', 10, 0}});
  {
    dbf::Table t = dbf::Table::open(work / "nota", dbf::exclusive("nota"));
    for (int i = 0; i < 3; ++i) {
      t.append();
      t.setText("codigo", std::to_string(i));
      t.setNumber("horas", 8.5 * i);
      t.setMemo("texto", "nota " + std::to_string(i));
    }
  }
  std::ofstream(tables / "nota", std::ios::binary)
      << slurp(work / "nota.dbf") << std::string("\xFF\x00", 2) << slurp(work / "nota.dbt");
  dbf::Table::create(work / "asiste", {{"codpersona", 'C', 8, 0}, {"hora", 'C', 8, 0}});
  {
    dbf::Table t = dbf::Table::open(work / "asiste", dbf::exclusive("asiste"));
    for (int i = 0; i < 120; ++i) {
      t.append();
      t.setText("codpersona", std::to_string(10000000 + (i * 37) % 120));
      t.setText("hora", "08:00:00");
    }
    t.createIndex(work / "iasiscod", "asiste->codpersona+asiste->hora");
  }
  std::ofstream(indexes / "iasiscod", std::ios::binary) << slurp(work / "iasiscod.ntx");
  return 0;
}
