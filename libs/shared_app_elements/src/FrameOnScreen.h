// tools::keepFrameOnScreen: a top-level window whose frame would open partly off its screen is
// moved inside the screen's free area, its title bar first, each time it is shown.
//
// Qt places a dialog before the window manager has framed it: it centres the dialog with a guessed
// frame and takes the position for the client area, so on a low screen (a laptop at 125 %, a
// netbook) the title bar lands above the screen, out of a person's reach. The real frame is known
// once the window is exposed; the window is corrected then, and only when it is off the screen.
#pragma once

class QWidget;

namespace tools {

void keepFrameOnScreen(QWidget* window);

} // namespace tools
