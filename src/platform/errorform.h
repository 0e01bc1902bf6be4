#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace platform {

// The error dialog: a fixed notice and one button per option; the details
// of the error stay in "Error.log", held in a memo that is never shown.
class TErrorForm : public QDialog {
public:
  TErrorForm(QString message, QStringList options, QWidget* owner);

  static QString notice(); // the five lines, joined with CR LF

  QString cMessage;
  QStringList aOptions;
  QPlainTextEdit* oMemo1 = nullptr;
  QPlainTextEdit* oMemo2 = nullptr;
  const std::vector<QPushButton*>& buttons() const { return buttons_; }

private:
  void CreateForm();
  std::vector<QPushButton*> buttons_;
};

} // namespace platform
