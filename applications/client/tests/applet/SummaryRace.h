// The race a state that follows a session must win for its summary: the supporter removes the
// session's meter, then the session, and the request's end may reach this computer before, between
// or after those. A SummaryRace gives a request a running session with a meter and an end page,
// removes what an order removes before the request ends, and checks that the summary still has
// the session's end page and duration.
#pragma once

#include "TrayModel.h"

#include "domainmodel/DomainObject.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/Taxameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace client::test {

class SummaryRace {
public:
    struct Order {
        char const* name;
        bool meterGone;
        bool sessionGone;
    };
    static constexpr Order cOrders[] = { { "the request ends first", false, false },
        { "the meter goes first", true, false }, { "meter and session go first", true, true } };

    // `copies` answers the meter's look-up as the server would.
    SummaryRace(TrayReadModel& request, std::map<std::string, SmartPtr<dm::DomainObject>>& copies)
        : mRequest(request)
        , mCopies(copies)
    {
        mMeter->setAddr("h1/Taxameter~9");
        mSession->set(mMeter);
        mSession->set(dm::SplashScreenUrlValue(dm::Url("https://firma.example/ende", "", "", ""), { 640, 480 }, 3));
        mCopies[mMeter->getAddr()] = mMeter;
        mRequest.session = mSession;
    }
    ~SummaryRace()
    {
        mRequest.session = nullptr;
        mCopies.clear();
    }
    SummaryRace(SummaryRace const&) = delete;
    SummaryRace& operator=(SummaryRace const&) = delete;

    // The meter counts on while the session runs; then what `order` removes before the request's
    // end goes, each removal announced by `announce`.
    void runUntilEnd(Order const& order, std::function<void()> const& announce)
    {
        mMeter->setElapsedSeconds(3725.4);
        if (order.meterGone) {
            mCopies.clear();
            announce();
        }
        if (order.sessionGone) {
            mRequest.session = nullptr;
            announce();
        }
    }
    static void expectSessionIn(dm::InquiryAbstractValue const& summary)
    {
        EXPECT_EQ(summary.elapsedSeconds, 3725u);
        EXPECT_EQ(summary.guestEndSplashScreenUrl.url().urlText(), "https://firma.example:443/ende");
        EXPECT_EQ(summary.guestEndSplashScreenUrl.number(), 3u);
    }

private:
    TrayReadModel& mRequest;
    std::map<std::string, SmartPtr<dm::DomainObject>>& mCopies;
    SmartPtr<TraySession> const mSession { new TraySession() };
    SmartPtr<dm::Taxameter> const mMeter { new dm::Taxameter() };
};

} // namespace client::test
