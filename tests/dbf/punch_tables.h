#pragma once

// Small punch tables with one index each, and a run that puts new ones in
// their place: what the tests of stopped programs and lost power try.
#include "dbf/recordview.h"
#include "dbf/staged.h"
#include "dbf/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace punchtables {

// A file's bytes, read whole.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline const std::vector<dbf::FieldDef> kPunch = {{"codpersona", 'C', 8, 0}, {"hora", 'C', 8, 0}};
inline constexpr const char* kKey = "asiste->codpersona+asiste->hora";

// `count` records of persons `first` on, as field bytes laid end to end.
inline std::string records(int count, int first) {
  dbf::RecordBuffer rec(dbf::normalise(kPunch));
  std::string out;
  char code[16];
  for (int i = count - 1; i >= 0; --i) { // in reverse: the index sorts them
    std::snprintf(code, sizeof code, "%08d", first + i);
    rec.clear();
    rec.setText(0, code);
    rec.setText(1, "08:00:00");
    out += rec.bytes();
  }
  return out;
}

// The index of a table `name` ("jasiste", or "temp/preporte" in a folder
// of its own), beside it.
inline std::string indexOf(const std::string& name) {
  const std::filesystem::path p(name);
  return (p.parent_path() / ("i" + p.filename().string())).string();
}

inline void makeTable(const std::filesystem::path& dir, const std::string& name, int count) {
  std::filesystem::create_directories((dir / name).parent_path());
  dbf::Table::create(dir / (name + ".dbf"), kPunch);
  auto t = dbf::Table::open(dir / (name + ".dbf"), dbf::exclusive("asiste"));
  t.appendRecords(records(count, 0));
  t.createIndex(dir / indexOf(name), kKey);
}

// Puts `count` new records in place of each table named, together.
inline void place(const std::filesystem::path& dir, const std::vector<std::string>& names, int count) {
  std::vector<std::unique_ptr<dbf::StagedTable>> staged;
  std::vector<dbf::StagedTable*> all;
  for (const auto& n : names) {
    staged.push_back(std::make_unique<dbf::StagedTable>(dir / (n + ".dbf"), kPunch, "asiste"));
    staged.back()->holdTarget();
    staged.back()->addIndex(std::filesystem::path(indexOf(n)).filename().string(), kKey);
    staged.back()->append(records(count, 1000));
    all.push_back(staged.back().get());
  }
  if (all.size() == 1)
    all[0]->place();
  else
    dbf::StagedTable::placeTogether(all);
}

// The record count of a table whose index passes the engine's check.
inline std::uint32_t checkedCount(const std::filesystem::path& dir, const std::string& name) {
  auto t = dbf::Table::open(dir / (name + ".dbf"), dbf::exclusive("asiste"));
  t.setIndexes({dir / indexOf(name)});
  EXPECT_EQ(t.check(), std::vector<std::string>{}) << name;
  t.goTop();
  EXPECT_FALSE(t.eof()) << name;
  return t.recCount();
}

} // namespace punchtables
