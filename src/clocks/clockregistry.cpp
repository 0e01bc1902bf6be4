#include "clocks/clockregistry.h"

#include "dbf/table.h"

#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace clocks {

const organisation::CodeTable& clockTable() {
  static const organisation::CodeTable t{"freloj", "ifcodreloj", "FCODRELOJ", {"FDESRELOJ", "FIPRELOJ"}};
  return t;
}

const organisation::CodeTable& clockListTable() {
  static const organisation::CodeTable t{"freloj", "ifreloj", "FCODRELOJ", {"FDESRELOJ", "FIPRELOJ"}};
  return t;
}

std::string nextClockCode(std::string_view greatest) {
  const double next = std::round(organisation::codeValue(greatest)) + 1;
  if (next > 99) return {};
  const long n = next < 1 ? 1 : static_cast<long>(next);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02ld", n);
  return buffer;
}

std::string suggestClockCode(const fs::path& folder) {
  const auto& table = clockTable();
  dbf::Table t = dbf::Table::open(folder / (std::string(table.file) + ".dbf"), dbf::shared());
  t.setIndexes({folder / std::string(table.index)});
  t.goBottom();
  const std::string greatest = t.eof() ? std::string() : t.text(table.codeField);
  t.close();
  return nextClockCode(greatest);
}

} // namespace clocks
