#pragma once

namespace program {

// Enters every window the program has in the main window's registry, so
// that the entries opening them are enabled. Called once, before the main
// window builds its menus.
void registerProgramWindows();

} // namespace program
