/*
 * Opens a table and attaches its index files, resolving each name against the same optional
 * folder.
 */
#include "shell/abrefile.h"

#include <filesystem>

namespace shell {

dbf::Table ABREFILE(const std::string& cFile, const std::string& cFolder, const std::string& cAlias,
                    bool lExclusive, const std::vector<std::string>& aIndexes) {
  const auto in = [&](const std::string& name) {
    return cFolder.empty() ? std::filesystem::path(name) : std::filesystem::path(cFolder) / name;
  };
  auto t = dbf::Table::open(in(cFile), lExclusive ? dbf::exclusive(cAlias) : dbf::shared(cAlias));
  std::vector<std::filesystem::path> indexes;
  for (const auto& i : aIndexes) indexes.push_back(in(i));
  // With no index names this call is skipped and the table is returned just as opened.
  if (!indexes.empty()) t.setIndexes(indexes);
  return t;
}

} // namespace shell
