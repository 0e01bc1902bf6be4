#pragma once

#include "dbf/table.h"

#include <string>
#include <vector>

namespace shell {

// Opens `cFile` (in `cFolder` when one is given) under `cAlias`, exclusive or
// shared, with the index files of `aIndexes` (in the same folder), the first
// controlling. Nothing in the program calls it; it is kept for the windows to
// come.
dbf::Table ABREFILE(const std::string& cFile, const std::string& cFolder, const std::string& cAlias,
                    bool lExclusive, const std::vector<std::string>& aIndexes);

} // namespace shell
