// The shared UI elements library's start and release: its compiled-in resources (the cursor,
// dialog and button pictures, and the client's two fonts under ":/fonts/") are registered when the program
// is loaded and again by InitializeSharedAppElements, which the start-up calls after the service
// layer; registering twice keeps one registration, and ReleaseSharedAppElements takes it away.
//
// The fonts the style sheets name ("Interstate", "Interstate-Light", "Interstate-Bold",
// "Interstate Italic") cannot ship: the resources carry DejaVu Sans under their file names, and
// installApplicationFonts adds both to the application and maps every one of those names, and the
// badges' "Arial", to "DejaVu Sans", so every screen shows one known font. Main thread, with the application made
// (checked in debug builds).
#pragma once

namespace app_elements {

bool InitializeSharedAppElements();
bool ReleaseSharedAppElements();
// Adds ":/fonts/Interstate-Light2.ttf" and ":/fonts/Interstate-Bold2.ttf" and maps the style
// sheets' font names to the family they carry. True when both fonts were added.
bool installApplicationFonts();

} // namespace app_elements
