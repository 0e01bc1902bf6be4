#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

// The window that shows, once, the password made for the administrator of
// a working folder prepared on its first use. Started from the desktop
// nobody reads what the preparation prints, and the password is stored
// nowhere in the clear: it must reach the person on the screen, whatever
// tools the desktop has. Its text can be selected and copied.
namespace shell {

// `said`: the lines the preparation printed (folder, operator and password).
std::unique_ptr<QMessageBox> firstPasswordNotice(const QString& said);

} // namespace shell
