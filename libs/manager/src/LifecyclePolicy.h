// hx::LifecyclePolicy<T>: a base that keeps every live instance of T in one locked set per T, so
// that instances left alive at the library's release are told in the log. Constructed with
// cLogAtShutdown, the first such instance connects the check to the lifetime signal; when the
// release begins with instances left, it logs "still <n> active instances." as an error. Any
// thread.
#pragma once

#include "FullLog.h"
#include "manager.h"

#include <cstddef>
#include <mutex>
#include <set>

namespace hx {

template <class T> class LifecyclePolicy {
public:
    enum Verification : int { cNoCheck = 0, cLogAtShutdown = 1 };

    explicit LifecyclePolicy(Verification verification = cNoCheck)
    {
        Registry& registry = instances();
        std::lock_guard guard(registry.lock);
        registry.live.insert(this);
        if (verification == cLogAtShutdown && !registry.watching)
            registry.watching = getManagerLifetimeEvent()->connect(&onLifetime);
    }
    ~LifecyclePolicy()
    {
        Registry& registry = instances();
        std::lock_guard guard(registry.lock);
        registry.live.erase(this);
    }
    LifecyclePolicy(LifecyclePolicy const&) = delete;
    LifecyclePolicy& operator=(LifecyclePolicy const&) = delete;

    static size_t liveInstances()
    {
        Registry& registry = instances();
        std::lock_guard guard(registry.lock);
        return registry.live.size();
    }

private:
    struct Registry {
        std::mutex lock;
        std::set<LifecyclePolicy const*> live;
        bool watching = false;
    };
    static Registry& instances()
    {
        static Registry registry;
        return registry;
    }
    static void onLifetime(LAYER_LIFETIME phase)
    {
        if (phase != LAYER_RELEASE_BEGINS)
            return;
        size_t const left = liveInstances();
        if (left > 0)
            HX_LOG(LogError) << "still " << left << " active instances." << std::endl;
    }
};

} // namespace hx
