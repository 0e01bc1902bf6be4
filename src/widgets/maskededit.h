#pragma once

#include "widgets/tedit.h"

#include <QValidator>

namespace widgets {

// What a picture lets into a field, position by position: "!" any character,
// turned to upper case; "9" a digit; any other picture character takes any
// character as typed. A picture made only of "9" with at most one "." is
// numeric: digits, and one decimal point where the picture has one, each part
// no longer than the picture's.
class PictureValidator : public QValidator {
  Q_OBJECT
public:
  explicit PictureValidator(const QString& picture, QObject* parent = nullptr);

  State validate(QString& input, int& pos) const override;

  const QString& picture() const { return picture_; }
  bool isNumeric() const { return numeric_; }
  // Digits the picture allows after its decimal point; 0 without one.
  int decimals() const;

private:
  bool fitsNumber(const QString& text) const;

  QString picture_;
  bool numeric_ = false;
};

// An edit field typed through a picture; its length is the picture's.
class MaskedEdit : public TEdit {
  Q_OBJECT
public:
  explicit MaskedEdit(const QString& picture, QWidget* parent = nullptr);

  QString picture() const { return validator_->picture(); }
  void setPicture(const QString& picture);
  bool isNumeric() const { return validator_->isNumeric(); }

  // The number the text stands for; 0 for an empty field or a picture that
  // is not numeric.
  double value() const;
  // Shows the number with as many decimals as the picture has.
  void setValue(double number);

private:
  PictureValidator* validator_ = nullptr;
};

} // namespace widgets
