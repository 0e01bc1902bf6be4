/*
 * Builds an HTML table in memory as Windows-1252 bytes. A caller picks linesForm or runForm, sets
 * the optional texts, then adds lines with headings and row, which land in bytes_ in call order.
 * Caller text passes through append, which converts it and remembers the first failure; bytes
 * throws for that failure, so the calls before it can be chained without checks.
 */
#include "reports/export.h"

#include "dbf/codepage.h"
#include "dbf/error.h"

namespace reports {

// Each input character is looked at once, so the ampersand of an entity just written is not
// escaped again. Multi-byte UTF-8 characters pass unchanged, as none of their bytes equals an
// ASCII character.
std::string escapeCell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
    }
  }
  return out;
}

SpreadsheetExport SpreadsheetExport::linesForm(std::string_view fontSize) {
  SpreadsheetExport e;
  e.form_ = Form::Lines;
  e.fontSize_ = fontSize;
  return e;
}

SpreadsheetExport SpreadsheetExport::runForm(std::string_view title) {
  SpreadsheetExport e;
  e.form_ = Form::Run;
  e.fontSize_ = "10";
  e.title_ = title;
  return e;
}

SpreadsheetExport& SpreadsheetExport::bodyText(std::string_view utf8) {
  bodyText_ = utf8;
  return *this;
}

SpreadsheetExport& SpreadsheetExport::tableText(std::string_view utf8) {
  tableText_ = utf8;
  return *this;
}

SpreadsheetExport& SpreadsheetExport::withoutClosingCell() {
  closingCell_ = false;
  return *this;
}

void SpreadsheetExport::append(std::string_view utf8) {
  // Once a text has failed nothing more is converted, which keeps badText_ at the first one.
  if (bad_) return;
  auto converted = dbf::cp1252::fromUtf8(utf8);
  if (!converted) {
    bad_ = true;
    badText_ = utf8;
    return;
  }
  bytes_ += *converted;
}

void SpreadsheetExport::appendCell(std::string_view utf8) {
  // The opener is markup in plain ASCII and goes in as it is; only the cell's text is escaped and
  // converted.
  bytes_ += kCellOpener;
  append(escapeCell(utf8));
}

// The opening is written with the first line so that the texts set after
// the form was chosen land in it.
void SpreadsheetExport::openingDone() {
  // The first line fixes the opening, so a bodyText or tableText call after it no longer changes
  // the output.
  if (opened_) return;
  opened_ = true;
  if (form_ == Form::Lines) {
    bytes_ += "<FONT SIZE=";
    append(fontSize_);
    bytes_ += ">";
    bytes_ += kLineEnd;
    bytes_ += "<HTML>";
    bytes_ += kLineEnd;
    bytes_ += "<BODY>";
    append(bodyText_);
    bytes_ += kLineEnd;
    bytes_ += "<TABLE>";
    append(tableText_);
    bytes_ += kLineEnd;
  } else {
    bytes_ += "<FONT SIZE=10> <HTML><BODY><TABLE><TR>";
    append(title_);
    bytes_ += "<TR>";
    bytes_ += kLineEnd;
  }
}

SpreadsheetExport& SpreadsheetExport::headings(const std::vector<std::string>& utf8) {
  openingDone();
  bytes_ += "<TR>";
  for (const auto& h : utf8) appendCell(h);
  if (closingCell_) bytes_ += kCellOpener;
  bytes_ += "<TR>";
  bytes_ += kLineEnd;
  return *this;
}

SpreadsheetExport& SpreadsheetExport::row(const std::vector<std::string>& utf8) {
  openingDone();
  for (const auto& cell : utf8) appendCell(cell);
  if (closingCell_) bytes_ += kCellOpener;
  bytes_ += "<TR>";
  bytes_ += kLineEnd;
  return *this;
}

std::string SpreadsheetExport::bytes() const {
  if (bad_)
    throw dbf::Error(dbf::ErrorKind::InvalidValue, {},
                     "El texto \"" + badText_ + "\" tiene caracteres que no se pueden guardar en la exportacion");
  if (opened_) return bytes_;
  // Nothing but the opening: a copy writes it without changing this one.
  SpreadsheetExport copy = *this;
  // This marks the copy as opened, so the nested call to bytes goes no deeper; it still checks
  // whether the opening's own texts could be converted.
  copy.openingDone();
  return copy.bytes();
}

} // namespace reports
