#pragma once

class QWidget;

namespace shell {

// Opens the login window modally over `owner`, captioned with the version
// caption and " - BASICO  ", and returns whether the login was accepted
// (LINGRESO); it sets COPERADOR and CDIRL of the session.
bool openLogin(QWidget* owner);

} // namespace shell
