#include "io/FileLimit.h"

#include <algorithm>
#include <iostream>
#include <sys/resource.h>

namespace hx {

void FixFileLimit()
{
    constexpr rlim_t cWanted = 2000;
    rlimit limits;
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0) {
        std::cout << "setrlimit failed!!" << std::endl;
        return;
    }
    rlim_t target = limits.rlim_max == RLIM_INFINITY ? cWanted : std::min(limits.rlim_max, cWanted);
    if (limits.rlim_cur == RLIM_INFINITY || limits.rlim_cur >= target)
        return;
    limits.rlim_cur = target;
    if (setrlimit(RLIMIT_NOFILE, &limits) != 0)
        std::cout << "setrlimit failed!!" << std::endl;
}

} // namespace hx
