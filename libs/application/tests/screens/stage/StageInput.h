// What every stage program shares: its window set-up and the test's commands, read from standard
// input a line each, fields split at tabs. The input's end ends the application.
#pragma once

#include "ApplicationLibrary.h"
#include "SharedAppElements.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <string>
#include <unistd.h>

// The program's fonts, elements and the library's pictures (registered by call: a static library's
// resources are linked only when referenced); no cursor blinking, which would make every picture of a field a
// matter of luck; the stage ends with its input, not with its last window.
inline void prepareStage()
{
    app_elements::InitializeSharedAppElements();
    // Registered here, not only by the resource file's own initializer, which a linker may drop.
    application::InitializeApplication();
    app_elements::installApplicationFonts();
    QApplication::setCursorFlashTime(0);
    QApplication::setQuitOnLastWindowClosed(false);
}

template <class Stage> class StageInput {
public:
    explicit StageInput(Stage& stage)
        : mStage(stage)
        , mNotifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&mNotifier, &QSocketNotifier::activated, [this] { readSome(); });
    }

private:
    void readSome()
    {
        char chunk[4096];
        ssize_t const got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            mNotifier.setEnabled(false);
            QApplication::quit();
            return;
        }
        mPending.append(chunk, size_t(got));
        for (size_t end; (end = mPending.find('\n')) != std::string::npos; mPending.erase(0, end + 1))
            mStage.perform(QString::fromUtf8(mPending.substr(0, end).c_str()).split('\t'));
    }

    Stage& mStage;
    QSocketNotifier mNotifier;
    std::string mPending;
};
