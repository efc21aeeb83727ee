// The chat widgets' tests: the main thread with a message loop whose tasks the Qt loop runs (the
// domain objects' change notifications), a facade with an RPC service that tells the server time
// the test sets, local time as UTC, and postings and users made in memory.
#pragma once

#include "../FakeRpcService.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/session/Posting.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace application::test {

// A UTC point in time.
inline dm::DateTime chatTime(int year, int month, int day, int hour, int minute, int second = 0)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return dm::DateTime(timegm(&fields), 0);
}

inline SmartPtr<dm::Posting> chatPosting(std::string const& author, dm::DateTime const& time, std::string const& text,
    dm::PostType type = dm::CHAT, std::string const& identity = {})
{
    return SmartPtr<dm::Posting>(new dm::Posting(author, type, time, { "-1" }, identity, text));
}

// The colour a widget fills its background with, "#rrggbb"; empty when it fills none.
inline std::string filledBackground(QWidget const* widget)
{
    return widget->autoFillBackground() ? widget->palette().color(QPalette::Window).name().toStdString()
                                        : std::string();
}

// The colour of a widget's text, "#rrggbb".
inline std::string textColor(QWidget const* widget, QPalette::ColorRole role = QPalette::WindowText)
{
    return widget->palette().color(role).name().toStdString();
}

// A copy of the user object at `address`, as a peer's user is known here.
template <class T> SmartPtr<T> userAt(std::string const& address)
{
    SmartPtr<T> user(new T());
    user->setForeignCopy(true);
    user->setAddr(address);
    return user;
}

class ChatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
        mServices = std::make_unique<::service::ServiceRepository>();
        mRpc = new FakeRpcService("homeA");
        mRpc->serverTime = chatTime(2014, 12, 24, 10, 0);
        mServices->registerType(FakeRpcService::cServiceName, mRpc);
        mFacade.reset(service::DO_Repository::createIsolated_Repository(mServices.get()));
    }
    void TearDown() override
    {
        settle();
        mFacade.reset();
        mRpc = nullptr;
        mServices.reset();
        settle();
        mLoop->EndForAssignedThread();
        delete mLoop;
    }
    // Runs queued emissions, posted tasks and what they post in turn.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    hx::MessageLoop* mLoop = nullptr;
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<FakeRpcService> mRpc;
    std::unique_ptr<service::DO_Repository> mFacade;
};

} // namespace application::test
