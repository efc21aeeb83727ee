// A persistable class for the tests (it counts its publication attempts and records the
// persistence answers it gets), and a desktop object whose answer the test sets, installed as the
// desktop of every thread for a scope.
#pragma once

#include "Reflection.h"
#include "presentation/IPersistable.h"
#include "presentation/ObjectCfg.h"
#include "threading/InteractiveDesktop.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace test_classes {

class Keeper : public sl::IPersistable {
    SL_REMOTE_REFLECTION(Keeper, sl::IPersistable)

public:
    Keeper() = default;
    explicit Keeper(std::string const& path)
        : sl::IPersistable(path)
    {
    }
    Keeper(Keeper const& other, std::string const& name)
        : sl::IPersistable(other, name, false, false)
    {
    }

    SmartPtr<sl::ObjectCfg> getConfiguration() const override;
    hx::ErrorID publishWeakReference() override;
    void onCfgPersistenceResponse(
        bool persistence, std::string const& urpName, std::vector<std::string> const& keys) override;

    struct Response {
        bool persistence;
        std::string urpName;
        std::vector<std::string> keys;
    };
    std::vector<Response> responses() const;

    std::atomic<int> mPublished { 0 };
    hx::ErrorID mPublishAnswer = hx::NoError;

private:
    mutable std::mutex mMutex;
    std::vector<Response> mResponses;
};

class FakeDesktop : public hx::threading::InteractiveDesktopLCI {
public:
    bool switchToInputDesktop() override { return true; }
    std::string getCurrentDesktopName() const override { return "Default"; }
    bool isInputDesktopValid() const override { return true; }
    bool responsibleForInteractiveDesktop() const override { return mResponsible.load(); }
    bool responsibleForSecuredDesktops() const override { return false; }

    std::atomic<bool> mResponsible { false };
};

// Every thread's desktop is the one fake while the scope lasts.
class ScopedFakeDesktop {
public:
    ScopedFakeDesktop();
    ~ScopedFakeDesktop();
    ScopedFakeDesktop(ScopedFakeDesktop const&) = delete;
    ScopedFakeDesktop& operator=(ScopedFakeDesktop const&) = delete;

    // Kept to the end of the process: a thread that asked during the scope (the layer timer's)
    // keeps the pointer.
    static FakeDesktop& desktop();

private:
    hx::threading::InteractiveDesktopLCI* (*mPrevious)(pthread_t);
};

} // namespace test_classes
