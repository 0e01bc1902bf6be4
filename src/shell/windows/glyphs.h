#pragma once

#include <QIcon>

class QPainter;

// The pictures of the main window's menus and header bar, its background
// and the program's icon, drawn rather than shipped as files.
namespace shell {

enum class Glyph {
  Person, Card, Building, Clock, Group, Options, Gear, Key, Calendar, Database, Assign, Play, Device,
  CheckUser, Sync, Fingerprint, Transfer, Report, Period, Camera, Magnifier, Chip, Exit, Usb, Monitor,
  Bell, Absence
};

// Draws the glyph on a 16-unit square at the painter's origin; the caller
// scales the painter to the size wanted.
void drawGlyph(QPainter& p, Glyph glyph);
// The glyph drawn afresh at whatever size and pixel ratio it is shown.
QIcon glyphIcon(Glyph glyph);

QIcon programIcon();

} // namespace shell
