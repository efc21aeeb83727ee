// The application library's start and release: its compiled-in resources (the dialogs' and trays'
// window icon ":/shared/faces.ico", the connection-state and check-box pictures under ":/shared/"
// and the style sheets under ":/Stysheet-Files/" that the tools:: styling functions load) are
// registered when the program is loaded and again by InitializeApplication, which the start-up
// calls last; registering twice keeps one registration, and ReleaseApplication, called first at
// the end, takes it away. Main thread (checked in debug builds).
#pragma once

namespace application {

// Both answer true: registering resources cannot fail.
bool InitializeApplication();
bool ReleaseApplication();

} // namespace application
