// The debug check of the rule "main thread only" for objects that keep no thread binding of their
// own, chiefly widgets and dialogs: the main thread is the one the Qt application object lives on,
// and before there is one the thread that loaded the program. Like HX_CHECK_THREAD, a call from any
// other thread ends the process naming both threads; Release builds compile the check out. Any thread.
#pragma once

#include "threading/ThreadCheck.h"

#include <pthread.h>

namespace hx::threading {

// Whether the calling thread is the main thread.
bool onMainThread();
// The main thread's id, for the message.
pthread_t mainThread();

} // namespace hx::threading

#define HX_CHECK_MAIN_THREAD(unit) HX_CHECK_THREAD(::hx::threading::onMainThread(), ::hx::threading::mainThread(), unit)
