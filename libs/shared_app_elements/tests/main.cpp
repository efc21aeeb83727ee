// The shared UI elements' tests share one QApplication (offscreen unless a test's own process
// says otherwise) with the library's fonts installed, as the client starts. They run as on the
// German systems the program is made for: the system locale is de_DE.
#include "SharedAppElements.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Offscreen unless told otherwise (a test's own process on a display is): the test listing
    // runs without CTest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    app_elements::InitializeSharedAppElements();
    app_elements::installApplicationFonts();
    return RUN_ALL_TESTS();
}
