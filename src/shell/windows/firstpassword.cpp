/*
 * Builds the notice as a box the caller owns and must show.
 */
#include "shell/windows/firstpassword.h"

namespace shell {

std::unique_ptr<QMessageBox> firstPasswordNotice(const QString& said) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("velmoralite"), said.trimmed(),
                                           QMessageBox::Ok);
  // Plain text keeps Qt from taking characters of the password lines for markup.
  box->setTextFormat(Qt::PlainText);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return box;
}

} // namespace shell
