#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lists of the lookup dialog: companies, groups, options or schedules,
// as the table name the dialog is given ("EMPRESA", "GRUPOS", "OPCIONES",
// "HORARIOS") selects them.
namespace organisation {

struct LookupList {
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows; // texts as stored, padding kept
};

// The list of that name, read from its table in stored order without the
// records marked deleted; none for a name that is none of the four.
std::optional<LookupList> lookupList(const std::filesystem::path& folder, std::string_view table);

} // namespace organisation
