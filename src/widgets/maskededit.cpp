/*
 * Holds typed text to a picture and converts between that text and a number. The validator settles
 * at construction whether its picture is numeric, which decides between counting digits around the
 * point and checking position by position. A new picture means a new validator, which the field
 * then asks for its numeric test and decimals.
 */
#include "widgets/maskededit.h"

#include <algorithm>

namespace widgets {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Upper case only where the upper-case letter can be stored as well
// ("µ" would become a Greek capital).
QChar upper(QChar c) {
  const QChar u = c.toUpper();
  return hasCp1252Form(QString(u)) ? u : c;
}

} // namespace

PictureValidator::PictureValidator(const QString& picture, QObject* parent)
    : QValidator(parent), picture_(picture) {
  // 999.99 is numeric, as five nines and one point make up its six characters; 99/99 is not, nor
  // is an empty picture.
  const auto nines = picture.count(QLatin1Char('9'));
  const auto points = picture.count(QLatin1Char('.'));
  numeric_ = nines > 0 && points <= 1 && nines + points == picture.size();
}

int PictureValidator::decimals() const {
  const auto point = picture_.indexOf(QLatin1Char('.'));
  return point < 0 ? 0 : static_cast<int>(picture_.size() - point - 1);
}

bool PictureValidator::fitsNumber(const QString& text) const {
  const QString& number = text;
  const auto point = number.indexOf(QLatin1Char('.'));
  const auto picturePoint = picture_.indexOf(QLatin1Char('.'));
  if (point >= 0 && (picturePoint < 0 || number.indexOf(QLatin1Char('.'), point + 1) >= 0)) return false;
  for (QChar c : number)
    if (c != QLatin1Char('.') && !isAsciiDigit(c)) return false;
  // Each part is measured separately: under 999.99, 1234 fails for its four whole digits though it
  // is shorter than the picture. Empty text passes, so the field can be cleared.
  const auto wholeDigits = point < 0 ? number.size() : point;
  const auto pictureWhole = picturePoint < 0 ? picture_.size() : picturePoint;
  const auto fractionDigits = point < 0 ? 0 : number.size() - point - 1;
  return wholeDigits <= pictureWhole && fractionDigits <= decimals();
}

QValidator::State PictureValidator::validate(QString& input, int& pos) const {
  if (!picture_.isEmpty() && input.size() > picture_.size()) return Invalid;
  if (!hasCp1252Form(input)) return Invalid;
  if (numeric_) {
    // Blanks mean nothing in a number: a typed one is dropped, and so is the
    // padding of a value loaded from a table.
    int before = 0;
    // Blanks before the cursor are counted while still there: "1 2" with the cursor at 2 becomes
    // "12" with it at 1.
    for (qsizetype i = 0; i < input.size() && i < pos; ++i)
      if (input[i] == QLatin1Char(' ')) ++before;
    input.remove(QLatin1Char(' '));
    pos -= before;
    return fitsNumber(input) ? Acceptable : Invalid;
  }
  const auto positions = std::min(input.size(), picture_.size());
  for (qsizetype i = 0; i < positions; ++i) {
    const QChar rule = picture_[i];
    if (rule == QLatin1Char('!')) input[i] = upper(input[i]);
    else if (rule == QLatin1Char('9') && !isAsciiDigit(input[i]) && input[i] != QLatin1Char(' ')) return Invalid;
  }
  return Acceptable;
}

MaskedEdit::MaskedEdit(const QString& picture, QWidget* parent) : TEdit(parent) {
  setPicture(picture);
}

void MaskedEdit::setPicture(const QString& picture) {
  // The old validator is deleted only after the new one is installed, and only if this field is
  // its parent.
  const QValidator* previous = validator();
  validator_ = new PictureValidator(picture, this);
  setValidator(validator_);
  // The picture's rules include the plain field's code-page check.
  if (previous && previous->parent() == this) delete previous;
  setMaxLength(picture.isEmpty() ? 32767 : static_cast<int>(picture.size()));
}

double MaskedEdit::value() const {
  if (!isNumeric()) return 0.0;
  bool ok = false;
  // A lone point passes the validator but does not convert, so it gives 0.
  const double number = text().trimmed().toDouble(&ok);
  return ok ? number : 0.0;
}

void MaskedEdit::setValue(double number) {
  // Under 999.99, 3.5 shows as 3.50.
  setText(QString::number(number, 'f', validator_->decimals()));
}

} // namespace widgets
