/*
 * Reads fixed-width records field by field and builds them in memory. A RecordView only slices
 * bytes it does not own, while a RecordBuffer owns one string with the deletion mark at index 0
 * and the fields behind it. Its setters check the field first, turn the value into stored bytes
 * and hand them to put, which keeps them within the field's width.
 */
#include "dbf/recordview.h"

#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbf {

std::optional<std::string> formatNumber(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[512];
  // The shortest digits that read back as the same double are rounded as text, not in binary. For
  // 1.005 with two decimals, 1 and 005 are cut to 100 with a 5 dropped, which becomes 101 and
  // prints as 1.01.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  if (res.ec != std::errc()) return std::nullopt;
  std::string digits(buf, res.ptr);
  std::string intPart = digits;
  std::string frac;
  if (const auto dot = digits.find('.'); dot != std::string::npos) {
    intPart = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  const auto dec = static_cast<std::size_t>(decimals);
  // Read before the resize below cuts this digit off; the first dropped digit alone decides.
  bool roundUp = frac.size() > dec && frac[dec] >= '5';
  frac.resize(dec, '0');
  std::string all = intPart + frac;
  if (roundUp) {
    std::size_t i = all.size();
    while (i > 0) {
      --i;
      if (all[i] == '9') {
        all[i] = '0';
      } else {
        ++all[i];
        roundUp = false;
        break;
      }
    }
    // Still set only when all digits were 9: 9.99 to one decimal is 99, carries to 00 and becomes
    // 100, shown as 10.0.
    if (roundUp) all.insert(all.begin(), '1');
  }
  intPart = all.substr(0, all.size() - dec);
  frac = all.substr(all.size() - dec);
  const auto nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  // Keeps a value that rounds to zero from showing a sign: -0.001 with two decimals gives 0.00.
  const bool zero = all.find_first_not_of('0') == std::string::npos;
  std::string out = (value < 0 && !zero ? "-" : "") + intPart;
  if (dec > 0) out += "." + frac;
  if (out.size() > static_cast<std::size_t>(width)) return std::nullopt;
  return std::string(static_cast<std::size_t>(width) - out.size(), ' ') + out;
}

namespace {

// The stored length: the deletion mark and every field.
std::size_t lengthOf(const std::vector<Field>& fields) {
  std::size_t n = 1;
  for (const auto& f : fields) n = std::max(n, static_cast<std::size_t>(f.offset + f.width));
  return n;
}

} // namespace

std::string_view RecordView::field(int i) const {
  if (i < 0 || !fields_ || static_cast<std::size_t>(i) >= fields_->size()) return {};
  const Field& f = (*fields_)[static_cast<std::size_t>(i)];
  // A start beyond the bytes would make substr throw; clamped, a field past the end of a short
  // record reads as empty.
  return stored_.substr(std::min(stored_.size(), static_cast<std::size_t>(f.offset)), static_cast<std::size_t>(f.width));
}

std::string RecordView::text(int i) const { return cp1252::toUtf8(field(i)); }

std::string RecordView::trimmed(int i) const { return dbf::trimmed(field(i)); }

std::optional<Date> RecordView::date(int i) const { return Date::fromDtos(field(i)); }

// rec_ is sized from the member fields_, which declaration order initialises first; the parameter
// has been moved from by then.
RecordBuffer::RecordBuffer(std::vector<Field> fields) : fields_(std::move(fields)), rec_(lengthOf(fields_), ' ') {}

void RecordBuffer::clear() { std::fill(rec_.begin() + 1, rec_.end(), ' '); }

void RecordBuffer::assign(std::string_view fieldBytes) {
  const std::size_t room = rec_.size() - 1;
  const std::size_t n = std::min(room, fieldBytes.size());
  std::memcpy(rec_.data() + 1, fieldBytes.data(), n);
  std::memset(rec_.data() + 1 + n, ' ', room - n);
}

const Field& RecordBuffer::typed(int field, FieldType type) const {
  // Checked before a byte is written, so a refused setter leaves the record as it was. findField's
  // -1 throws here, though a view reads it as empty.
  if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
    throw Error(ErrorKind::InvalidArgument, {}, "No existe el campo número " + std::to_string(field));
  const Field& f = fields_[static_cast<std::size_t>(field)];
  if (f.type != type)
    throw Error(ErrorKind::InvalidArgument, {},
                "El campo " + f.name + " es de tipo " + std::string(1, static_cast<char>(f.type)) + ", no " +
                    std::string(1, static_cast<char>(type)));
  return f;
}

void RecordBuffer::put(const Field& f, std::string_view value) {
  const auto w = static_cast<std::size_t>(f.width);
  const std::size_t n = std::min(w, value.size());
  char* at = rec_.data() + f.offset;
  std::memcpy(at, value.data(), n);
  // Blanks the rest of the field, so a shorter value leaves no tail of the one before.
  std::memset(at + n, ' ', w - n);
}

void RecordBuffer::setText(int field, std::string_view utf8) {
  const Field& f = typed(field, FieldType::Character);
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    put(f, utf8);
    return;
  }
  const auto bytes = cp1252::fromUtf8(utf8);
  if (!bytes)
    throw Error(ErrorKind::InvalidValue, {},
                "Campo " + f.name + ": el texto tiene caracteres que la tabla no puede guardar (Windows-1252)");
  // Cut after conversion, at one byte a character: ñandú is seven bytes in UTF-8 but exactly fills
  // a width of five.
  put(f, *bytes);
}

void RecordBuffer::setRaw(int field, std::string_view bytes) {
  if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
    throw Error(ErrorKind::InvalidArgument, {}, "No existe el campo número " + std::to_string(field));
  put(fields_[static_cast<std::size_t>(field)], bytes);
}

void RecordBuffer::setNumber(int field, double value) {
  const Field& f = typed(field, FieldType::Numeric);
  const auto s = formatNumber(value, f.width, f.decimals);
  // A number too wide throws instead of losing digits: 1000 in width 5 with two decimals would
  // need seven characters.
  if (!s) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", f.decimals, value);
    throw Error(ErrorKind::InvalidValue, {},
                "Campo " + f.name + ": el número " + shown + " no cabe en N" + std::to_string(f.width) + "." +
                    std::to_string(f.decimals));
  }
  put(f, *s);
}

void RecordBuffer::setDate(int field, Date value) { put(typed(field, FieldType::Date), value.dtos()); }

void RecordBuffer::setLogical(int field, bool value) { put(typed(field, FieldType::Logical), value ? "T" : "F"); }

} // namespace dbf
