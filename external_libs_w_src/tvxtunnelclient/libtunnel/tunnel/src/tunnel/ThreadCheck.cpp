#include "tunnel/ThreadCheck.h"

#include "tunnel/Context.h"

#include <cstdio>
#include <cstdlib>

namespace tx {

void checkLoopThread(Context const& context, char const* entry)
{
    if (context.onLoopThread())
        return;
    std::fprintf(stderr, "Thread rule broken: %s called off the event loop thread\n", entry);
    std::fflush(stderr);
    std::abort();
}

} // namespace tx
