// A thread's binding to the interactive desktop. One object per thread that asks, created on its
// first request and kept for the process's life; each object is switched by its own thread only
// (switchToInputDesktop checks that in debug builds). Its validity may be read from any thread: a
// persistable object reads the layer timer's when it is made.
// On this platform the input desktop is always valid and always named "Default".
#pragma once

#include "threading/Lockable.h"

#include <atomic>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>

namespace hx::threading {

class InteractiveDesktopLCI {
public:
    virtual ~InteractiveDesktopLCI() = default;
    virtual bool switchToInputDesktop() = 0;
    virtual std::string getCurrentDesktopName() const = 0;
    virtual bool isInputDesktopValid() const = 0;
    virtual bool responsibleForInteractiveDesktop() const = 0;
    virtual bool responsibleForSecuredDesktops() const = 0;

    // Gives the object of a thread; initially InteractiveDesktop::createInteractiveDesktopObj.
    static InteractiveDesktopLCI* (*gGetSingletonFoo)(pthread_t thread);
};

class InteractiveDesktop : public InteractiveDesktopLCI {
public:
    // The object of `owner`, which makes it on its first request.
    explicit InteractiveDesktop(pthread_t owner);

    bool switchToInputDesktop() override;
    std::string getCurrentDesktopName() const override { return mCurrentDesktopName; }
    bool isInputDesktopValid() const override { return mInputDesktopValid.load(); }
    bool responsibleForInteractiveDesktop() const override;
    bool responsibleForSecuredDesktops() const override;
    // The process runs in the console's session.
    bool isWithinCorrectSession() const;

    // The object registered for `thread`, made and kept on first request.
    static InteractiveDesktopLCI* createInteractiveDesktopObj(pthread_t thread);

    static CreateLockableType<std::map<pthread_t, std::unique_ptr<InteractiveDesktop>>> gInteractiveDesktopSingletons;

private:
    [[maybe_unused]] pthread_t const mOwner;
    std::atomic<bool> mInputDesktopValid { false };
    std::string mCurrentDesktopName;
};

} // namespace hx::threading
