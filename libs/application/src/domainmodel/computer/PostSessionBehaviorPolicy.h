// application::dm::PostSessionBehaviorPolicy: what happens to the customer's login session when a
// session in which he presented ends. The company account and the computer's entry store it as a
// number; the session hands it to the support request for the customer who presents.
#pragma once

#include <cstdint>

namespace application::dm {

enum PostSessionBehaviorPolicy : int32_t {
    NothingAtSessionEnd = 0,
    LockUserAtSessionEnd = 1,
    LogoutUserAtSessionEnd = 2,
};

} // namespace application::dm
