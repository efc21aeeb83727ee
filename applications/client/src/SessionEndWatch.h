// The end of the program's login session as this system tells it: SIGTERM, which systemd sends to
// the session's processes and to a user's or the system's services when they are stopped. The
// signal handler only writes a byte to a pipe; on the main thread a socket notifier then raises
// the main loop's session-end signal (the UI root turns it into the loss of its right to run) and
// stops the main loop with hx_Quit, so the program ends with 0 in every role. The first SIGTERM
// gives the default reaction back: a second one while the program ends ends it at once.
//
// One per process, made on the main thread once the Qt application exists and kept until the main
// loop has ended; its destructor gives the default reaction back.
#pragma once

#include <memory>

class QSocketNotifier;

class SessionEndWatch {
public:
    SessionEndWatch();
    ~SessionEndWatch();
    SessionEndWatch(SessionEndWatch const&) = delete;
    SessionEndWatch& operator=(SessionEndWatch const&) = delete;

    // False when the pipe or the handler could not be set up (logged).
    bool isWatching() const { return mNotifier != nullptr; }

private:
    void onTerminate();

    int mReadEnd = -1;
    int mWriteEnd = -1;
    std::unique_ptr<QSocketNotifier> mNotifier;
};
