#include "threading/ThreadCheck.h"

#include "FullLog.h"
#include "threading/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace hx::threading {

namespace {

// "'name' ($id)": the library's name for a thread it knows, else the system's name for the
// calling thread; another thread the library does not know is named by its id alone (its system
// handle may be gone).
std::string describe(pthread_t id)
{
    std::ostringstream text;
    if (pthread_equal(id, cNoThread)) {
        return "none (the object is bound to no thread)";
    }
    smart_ptr::HoldAlive hold;
    Thread* known = Thread::getThread(id, hold);
    char systemName[32] = "";
    if (known) {
        text << "'" << known->getName() << "' ";
    } else if (pthread_equal(id, pthread_self()) && pthread_getname_np(id, systemName, sizeof systemName) == 0) {
        text << "'" << systemName << "' ";
    } else {
        text << "(not a library thread) ";
    }
    text << "($" << reinterpret_cast<void*>(id) << ")";
    return text.str();
}

} // namespace

void threadRuleBroken(char const* unit, pthread_t bound)
{
    std::string const text = std::string("Thread rule broken: ") + unit + " called on thread "
        + describe(pthread_self()) + " but it belongs to thread " + describe(bound);
    HX_LOG(LogException) << text << std::endl;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

void lockRuleBroken(char const* unit, char const* lock)
{
    std::string const text = std::string("Lock rule broken: ") + unit + " called on thread " + describe(pthread_self())
        + " without holding " + lock;
    HX_LOG(LogException) << text << std::endl;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace hx::threading
