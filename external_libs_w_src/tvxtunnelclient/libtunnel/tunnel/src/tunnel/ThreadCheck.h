// The tunnel client's thread rule, checked in debug builds: while a Context's loop runs, every
// entry whose header says it runs on the event loop thread is called on the thread running that
// loop (before and after a run, the owner sets up and tears down on its own thread). A call from
// elsewhere writes "Thread rule broken: <entry> called off the event loop thread" to standard error
// and aborts. The library stands apart from the foundation (the program tunnelclient links nothing
// else of ours), so this small assert-like check stands in for HX_CHECK_THREAD; NDEBUG drops it
// and does not evaluate its arguments.
#pragma once

namespace tx {

class Context;

// Aborts with the message above unless context.onLoopThread().
void checkLoopThread(Context const& context, char const* entry);

} // namespace tx

#ifdef NDEBUG
#define TX_CHECK_THREAD(context, entry) ((void)0)
#else
#define TX_CHECK_THREAD(context, entry) ::tx::checkLoopThread(context, entry)
#endif
