// The views' tests share one QApplication, offscreen, on the German systems the program is made
// for, with the libraries' resources and the client's fonts installed as the client starts.
#include "ApplicationLibrary.h"
#include "SharedAppElements.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    app_elements::InitializeSharedAppElements();
    application::InitializeApplication();
    app_elements::installApplicationFonts();
    return RUN_ALL_TESTS();
}
