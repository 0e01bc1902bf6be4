#pragma once

#include <string>
#include <string_view>
#include <vector>

// The spreadsheet export every listing writes: an HTML table that a
// spreadsheet opens from a file named ".xls". Spreadsheets read the file as
// the old program wrote it, so its bytes are fixed: Windows-1252 text, lines
// that end in LF CR (in that order), a cell opener before every cell, no tag
// ever closed, one more cell opener at the end of every line. Only cell text
// that would break the table ('&', '<', '>') is written as an entity.
namespace reports {

inline constexpr std::string_view kLineEnd = "\n\r";
inline constexpr std::string_view kCellOpener = "<TH><p align=\"left\">";

class SpreadsheetExport {
public:
  // The lines form: "<FONT SIZE=" size ">", "<HTML>", "<BODY>", "<TABLE>",
  // each on a line of its own.
  static SpreadsheetExport linesForm(std::string_view fontSize = "10");
  // The run form: "<FONT SIZE=10> <HTML><BODY><TABLE>" run together, then
  // the title between two "<TR>" on the same line (in no cell).
  static SpreadsheetExport runForm(std::string_view title);

  // Lines form only: text written after "<BODY>" or "<TABLE>" on the same
  // line (the condensed summaries put the period there). Call before the
  // first row.
  SpreadsheetExport& bodyText(std::string_view utf8);
  SpreadsheetExport& tableText(std::string_view utf8);
  // Lines end without the extra empty cell opener (the payroll file).
  SpreadsheetExport& withoutClosingCell();

  // The heading line: "<TR>", a cell per heading, the closing cell, "<TR>".
  SpreadsheetExport& headings(const std::vector<std::string>& utf8);
  // A data line: a cell per value, the closing cell, "<TR>" (no leading
  // "<TR>").
  SpreadsheetExport& row(const std::vector<std::string>& utf8);

  // The file's text in Windows-1252, without the end-of-file byte that the
  // file writer adds. Throws dbf::Error(InvalidValue) naming the first text
  // that has no Windows-1252 form.
  std::string bytes() const;

private:
  SpreadsheetExport() = default;
  void openingDone();
  void append(std::string_view utf8);
  void appendCell(std::string_view utf8);

  enum class Form { Lines, Run };
  Form form_ = Form::Lines;
  std::string fontSize_;
  std::string title_;
  std::string bodyText_;
  std::string tableText_;
  bool closingCell_ = true;
  bool opened_ = false;
  std::string bytes_;
  std::string badText_; // the first text that could not be converted
  bool bad_ = false;
};

// '&', '<' and '>' as HTML entities; everything else as it stands.
std::string escapeCell(std::string_view text);

} // namespace reports
