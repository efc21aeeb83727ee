// hx::ISingleton<T>: one process-wide instance of T, created on first use under a per-type
// recursive lock. An instance constructed directly also becomes the singleton when there is
// none. The foundation release deletes instances that getSingleton created, without holding the
// lock; an instance that goes away otherwise unregisters itself. Reading the instance after
// creation needs no lock. While an instance is being released, asking for it gives that same
// instance: only the threads its destructor ends may rely on that.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace hx {

// Times the foundation has really been started since the process began.
extern std::atomic<int32_t> gCountManagerInitializations;

class ISingletonBase {
public:
    virtual ~ISingletonBase() = default;
    static int32_t GetManagerInitCount() { return gCountManagerInitializations.load(); }
};

template <class T> class ISingleton : public ISingletonBase {
public:
    ISingleton()
    {
        std::lock_guard lock(gSingletonLock());
        if (pSingletonPtr.load() == nullptr) {
            pSingletonPtr = this;
        }
    }
    ~ISingleton() override
    {
        std::lock_guard lock(gSingletonLock());
        if (pSingletonPtr.load() == this) {
            pSingletonPtr = nullptr;
            isDynamic = false;
            isReleasing = false;
            mManagerInitializations = 0;
        }
    }

    // The instance, creating it with `args` when there is none.
    template <class... Args> static T* getSingleton(Args&&... args)
    {
        std::lock_guard lock(gSingletonLock());
        if (pSingletonPtr.load() == nullptr) {
            T* created = new T(std::forward<Args>(args)...);
            pSingletonPtr = created;
            isDynamic = true;
            mManagerInitializations = ISingletonBase::GetManagerInitCount();
        }
        return instance();
    }

    // The instance or null; never creates one.
    static T* instance() { return static_cast<T*>(pSingletonPtr.load()); }

    // Deletes an instance that getSingleton created and forgets any instance. The deletion runs
    // outside the lock and the instance stays the singleton until its destructor is through: the
    // threads it ends there may still ask for it, and would wait for the lock for ever otherwise.
    static void releaseSingleton()
    {
        T* doomed = nullptr;
        {
            std::lock_guard lock(gSingletonLock());
            if (isReleasing)
                return; // another release is deleting it
            if (pSingletonPtr.load() != nullptr && isDynamic) {
                doomed = instance();
                isReleasing = true;
            } else {
                pSingletonPtr = nullptr;
                mManagerInitializations = 0;
            }
        }
        // ~ISingleton forgets it.
        delete doomed;
    }

    static std::recursive_mutex& gSingletonLock()
    {
        static std::recursive_mutex* lock = new std::recursive_mutex;
        return *lock;
    }

    static bool createdBySingleton()
    {
        std::lock_guard lock(gSingletonLock());
        return isDynamic;
    }
    static int32_t managerInitializations()
    {
        std::lock_guard lock(gSingletonLock());
        return mManagerInitializations;
    }

private:
    // Kept as the base: T is not yet complete while its base constructor registers it.
    static inline std::atomic<ISingleton*> pSingletonPtr { nullptr };
    static inline bool isDynamic = false;
    static inline bool isReleasing = false; // a release is deleting the instance
    static inline int32_t mManagerInitializations = 0;
};

} // namespace hx
