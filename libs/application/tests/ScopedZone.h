// The machine's time zone set for a scope: TZ, read again by the C library before and after.
#pragma once

#include "hx_test/TestSupport.h"

#include <ctime>

namespace application::test {

class ScopedZone {
public:
    explicit ScopedZone(char const* zone)
        : mEnv("TZ", zone)
    {
        tzset();
    }

private:
    // Destroyed after the variable is restored, so the zone read again is the one before.
    struct ReadZoneAgain {
        ~ReadZoneAgain() { tzset(); }
    } mReadAgain;
    hx::test::ScopedEnv mEnv;
};

} // namespace application::test
