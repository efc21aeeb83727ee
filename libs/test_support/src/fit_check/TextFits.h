// What a person cannot read whole in the windows of this process: every visible label, button,
// line edit (its shown text), tab and group box title whose text, measured in the widget's own
// font, is larger than the room the style gives it (a wrapped label: its height for the width it
// has too) or is clipped by a parent, and every visible top-level window that, with its window
// manager's frame, does not lie inside its screen. A label that elides by design and keeps its
// whole text as its tool tip (ElidedLabel) counts by its height only.
//
// Runs on the GUI thread of a QApplication; changes nothing but lets pending layout requests run
// first, so that it measures what the next paint shows.
#pragma once

#include <QString>
#include <QStringList>

namespace hx::fit {

// One line per finding, naming the widget's class, its text, its object names up to its window,
// the window's title and both sizes; empty when everything fits.
QStringList unfitTexts();

// How many widgets the last call looked at.
int lastCheckedCount();

} // namespace hx::fit
