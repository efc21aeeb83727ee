// Shared objects with intrusive reference counts.
//
// hx::smart_ptr::Obj carries its own counts, its life-cycle marks and the thread that owns it.
// SmartPtr<T> holds such an object; when the last reference goes on a thread other than the
// owner thread, the deletion is posted to the owner thread's queue, so an object is always
// destroyed where it lives. HoldAlive is a lighter hold that keeps an object alive while a call
// on it is pending and refuses objects that another thread is already shutting down.
// CreatePtrType<T> makes a plain type (a container, a record) shareable.
//
// Counts change by atomic operations only: pointers may be copied and released on any thread.
// Nothing here reports an error or takes a lock on the common path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <type_traits>
#include <utility>

namespace hx {

// Life-cycle marks of hx::smart_ptr::Obj; single bits, ORed together, never cleared.
enum LifeCycleState : uint32_t {
    LifeCycleConstructed = 0x2,
    LifeCycleCopyConstructed = 0x4,
    LifeCycleDestructorBegun = 0x800000,
    LifeCycleLastReleased = 0x1000000,
    // The deletion that the first last release started is under way; outside the shutdown mask.
    LifeCycleDeletionStarted = 0x40000000,
};

// Any bit of this mask marks an object that is shutting down.
constexpr uint32_t cShutdownMarkMask = 0x3fff8000;

namespace threading {
class ThreadObj;
class ThreadInfo;
} // namespace threading

namespace smart_ptr {

template <class T> class SmartPtr;
class SmartPtrBase;
class HoldAlive;

class Obj {
public:
    // No owner thread: destroyed by whichever thread drops the last reference.
    Obj();
    // Owned by the thread that the info names (no owner for an empty pointer).
    explicit Obj(SmartPtr<threading::ThreadInfo> const& owner);
    explicit Obj(threading::ThreadObj* owner);
    // A copy is a new object: counts 0, same owner thread, new serial number.
    Obj(Obj const& other);
    // Assignment leaves identity, counts and owner alone.
    Obj& operator=(Obj const&) noexcept { return *this; }
    virtual ~Obj();

    void addLifeCycleMark(LifeCycleState mark) const;
    uint32_t getLifeCycleState() const { return mLifeCycle.load(std::memory_order_acquire); }
    bool isShutDown() const { return (getLifeCycleState() & cShutdownMarkMask) != 0; }
    // True without an owner thread object, else only on the owner thread.
    bool isCurrentThread() const;
    // An empty pointer clears the owner.
    void moveToThread(SmartPtr<threading::ThreadInfo> const& owner);

    void __rc_inc() const;
    // The first reference to an object that only the calling thread can reach yet.
    void __rc_first() const;
    void __rc_pure_inc() const;
    // Several references at once, for a holder that hands them out one at a time (see
    // SmartPtr::adopt); it gives back what is left while it still holds one more, so the count
    // never reaches 0 here.
    void __rc_add(int32_t n) const;
    void __rc_sub(int32_t n) const;
    // Both answer whether the count was 1 before the decrement. The release of a counted
    // reference that was the last one also starts the deletion (see cDeletionStarted).
    bool __rc_dec() const;
    bool __rc_pure_dec() const;
    // A hold's reference: refused while the last hold of a SmartPtr-managed object is being given
    // back (the count at 0, the object not shut down), since that release deletes the object and a
    // hold taken meanwhile would end in a second last release.
    bool __rc_hold_inc() const;
    // Takes a counted reference unless the count has already reached 0 or the object is shutting
    // down; for caches that find objects without holding them (see SmartPtr::tryFrom).
    bool tryAddRef() const;
    void scanReferences() const { }

    int32_t getRefCount() const { return mRefCount.load(std::memory_order_acquire) & ~cDeletionStarted; }
    int32_t getSmartCount() const { return mSmartCount.load(std::memory_order_acquire); }
    pthread_t getOwnerThreadId() const { return mOwnerThreadId.load(std::memory_order_acquire); }
    threading::ThreadObj* getOwnerThreadObj() const { return mOwnerThreadObj.load(std::memory_order_acquire); }
    pthread_t getShutdownThreadId() const { return mShutdownThreadId.load(std::memory_order_acquire); }
    pthread_t getCreatingThreadId() const { return mCreatingThreadId; }
    uint32_t getSerialNumber() const { return mSerialNumber; }

    static std::atomic<uint32_t> gObjectEnumerator;

    // The serial numbers of the next n objects the calling thread makes, taken from the process-wide
    // counter in one step: its locked add per object is a large part of making many small objects
    // at once (a buffer's blocks). Numbers left unused when the run ends are skipped. A run inside
    // another run takes nothing of its own.
    class SerialNumberRun {
    public:
        explicit SerialNumberRun(uint32_t n);
        ~SerialNumberRun();
        SerialNumberRun(SerialNumberRun const&) = delete;
        SerialNumberRun& operator=(SerialNumberRun const&) = delete;

    private:
        bool mTaken = false;
    };

private:
    friend class SmartPtrBase;
    friend class HoldAlive;

    void setOwner(SmartPtr<threading::ThreadInfo> const& owner);
    // Records the shutdown thread: the owner thread, else the calling thread. Called once, by
    // the thread whose mark sets the first shutdown bit.
    void recordShutdownThread() const;

    // Set in the reference count by the release that took it from 1 to 0, in the same locked
    // step: references taken and dropped later (a SmartPtr made from a raw pointer while the
    // deletion waits in the owner's queue, a hold racing with the last release) never see it fall
    // from 1 again, so only that release deletes. Counts read without it.
    static constexpr int32_t cDeletionStarted = 0x40000000;

    mutable std::atomic<int32_t> mRefCount { 0 };
    mutable std::atomic<int32_t> mSmartCount { 0 };
    mutable std::atomic<uint32_t> mLifeCycle { 0 };
    std::atomic<pthread_t> mOwnerThreadId { 0 };
    std::atomic<threading::ThreadObj*> mOwnerThreadObj { nullptr };
    mutable std::atomic<pthread_t> mShutdownThreadId { 0 };
    pthread_t mCreatingThreadId;
    uint32_t mSerialNumber;
};

// Always 0: no object asks for a hold condition.
inline unsigned evualateHoldCondition(unsigned)
{
    return 0;
}

// The untyped part of SmartPtr: flags byte, counted object, typed view of it.
class SmartPtrBase {
public:
    enum fixed_flags : uint8_t {
        Counted = 0,
        Uncounted = 1, // empty, or an object seen without a count
        Destroyed = 3,
    };

    // Releases the held reference (if any) and then holds `object` with `flags`.
    void dec(uint8_t flags, Obj* object) { exchange(flags, object, object); }

    // Deletes an object whose count reached 0; retries through the current thread's queue
    // while holds remain.
    static void del(Obj* object);
    // Takes a counted reference to an object whose last hold just went and drops it at once,
    // so that it is deleted where and as a last SmartPtr release would.
    static void releaseLast(Obj* object);

protected:
    SmartPtrBase() noexcept = default;

    void assign(SmartPtrBase const& other, void* typed);
    void assign(Obj* object, void* typed);
    void exchange(uint8_t flags, Obj* object, void* typed);
    void moveFrom(SmartPtrBase& other) noexcept;

    uint8_t mFlags = Uncounted;
    Obj* mObj = nullptr;
    void* mTyped = nullptr;

private:
    static void lastRelease(Obj* object);
};

// The common paths are inline: taking and dropping references is on every hot path.
inline void Obj::__rc_inc() const
{
    mRefCount.fetch_add(1, std::memory_order_relaxed);
    mSmartCount.fetch_add(1, std::memory_order_relaxed);
}

inline void Obj::__rc_first() const
{
    // No other thread knows the object, so nothing can change the counts meanwhile.
    mRefCount.store(1, std::memory_order_relaxed);
    mSmartCount.store(1, std::memory_order_relaxed);
}

inline void Obj::__rc_pure_inc() const
{
    mRefCount.fetch_add(1, std::memory_order_relaxed);
}

inline void Obj::__rc_add(int32_t n) const
{
    mRefCount.fetch_add(n, std::memory_order_relaxed);
}

inline void Obj::__rc_sub(int32_t n) const
{
    mRefCount.fetch_sub(n, std::memory_order_release);
}

inline bool Obj::__rc_dec() const
{
    int32_t count = mRefCount.load(std::memory_order_relaxed);
    while (!mRefCount.compare_exchange_weak(
        count, count == 1 ? cDeletionStarted : count - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) { }
    return count == 1;
}

inline bool Obj::__rc_pure_dec() const
{
    // A hold's release starts no deletion itself (HoldAlive::release goes through a SmartPtr), and
    // an object no SmartPtr held yet may still get one after its holds went.
    return mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

inline bool Obj::__rc_hold_inc() const
{
    int32_t count = mRefCount.load(std::memory_order_relaxed);
    do {
        if (count == 0 && getSmartCount() != 0 && !isShutDown()) {
            return false;
        }
    } while (!mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed, std::memory_order_relaxed));
    return true;
}

inline bool Obj::tryAddRef() const
{
    int32_t count = mRefCount.load(std::memory_order_relaxed);
    do {
        if (count == 0 || (count & cDeletionStarted) != 0) {
            // The last release is under way: reviving the object would delete it twice.
            return false;
        }
    } while (!mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed));
    if (isShutDown()) {
        // Raised from 0 by a hold after the last release: that release deletes the object.
        mRefCount.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    mSmartCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

inline void SmartPtrBase::assign(SmartPtrBase const& other, void* typed)
{
    if (other.mFlags != Counted || other.mObj == nullptr) {
        exchange(Uncounted, other.mObj, typed);
        return;
    }
    // Take the new reference before releasing the old one: self-assignment stays safe.
    other.mObj->__rc_inc();
    exchange(Counted, other.mObj, typed);
}

inline void SmartPtrBase::assign(Obj* object, void* typed)
{
    if (object == nullptr) {
        exchange(Uncounted, nullptr, typed);
        return;
    }
    object->__rc_inc();
    exchange(Counted, object, typed);
}

inline void SmartPtrBase::moveFrom(SmartPtrBase& other) noexcept
{
    mFlags = other.mFlags;
    mObj = other.mObj;
    mTyped = other.mTyped;
    other.mFlags = Uncounted;
    other.mObj = nullptr;
    other.mTyped = nullptr;
}

inline void SmartPtrBase::exchange(uint8_t flags, Obj* object, void* typed)
{
    Obj* old = mObj;
    bool counted = mFlags == Counted && old != nullptr;
    // The pointer never refers to an object that is being deleted.
    mFlags = flags;
    mObj = object;
    mTyped = typed;
    if (counted && old->__rc_dec()) {
        lastRelease(old);
    }
}

template <class T> class SmartPtr : public SmartPtrBase {
public:
    using element_type = T;

    SmartPtr() noexcept = default;
    SmartPtr(std::nullptr_t) noexcept { }
    SmartPtr(T* object) { assign(toObj(object), object); }
    SmartPtr(SmartPtr const& other) { assign(other, other.mTyped); }
    SmartPtr(SmartPtr&& other) noexcept { moveFrom(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>> SmartPtr(SmartPtr<U> const& other)
    {
        assign(other, static_cast<T*>(other.get()));
    }
    ~SmartPtr() { exchange(Destroyed, nullptr, nullptr); }

    SmartPtr& operator=(SmartPtr const& other)
    {
        assign(other, other.mTyped);
        return *this;
    }
    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        if (this != &other) {
            SmartPtr old(std::move(*this));
            moveFrom(other);
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SmartPtr& operator=(SmartPtr<U> const& other)
    {
        assign(other, static_cast<T*>(other.get()));
        return *this;
    }
    SmartPtr& operator=(T* object)
    {
        assign(toObj(object), object);
        return *this;
    }
    SmartPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    void reset() { exchange(Uncounted, nullptr, nullptr); }

    // A new reference to an object that a cache finds without holding it; empty when its count
    // has already reached 0. The caller keeps the storage valid meanwhile (typically the cache
    // lock, which the object's destructor takes to leave the cache).
    static SmartPtr tryFrom(T* object)
    {
        Obj* counted = toObj(object);
        return counted != nullptr && counted->tryAddRef() ? adopt(object) : SmartPtr();
    }

    // Holds an object the calling thread has just made, whose constructor showed it to no other
    // thread: a cheaper first reference for objects made at a high rate.
    static SmartPtr fresh(T* object)
    {
        toObj(object)->__rc_first();
        return adopt(object);
    }

    // Takes over one reference the caller already counted (see Obj::__rc_add).
    static SmartPtr adopt(T* object)
    {
        SmartPtr held;
        held.mFlags = Counted;
        held.mObj = toObj(object);
        held.mTyped = object;
        return held;
    }

    T* get() const noexcept { return static_cast<T*>(mTyped); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return mTyped != nullptr; }
    bool isNull() const noexcept { return mTyped == nullptr; }
    // True when this pointer holds a counted reference.
    bool isCounted() const noexcept { return mFlags == Counted && mObj != nullptr; }
    Obj* getObj() const noexcept { return mObj; }

    template <class U> bool operator==(SmartPtr<U> const& other) const noexcept { return mObj == other.getObj(); }
    bool operator==(T const* other) const noexcept { return get() == other; }
    bool operator==(std::nullptr_t) const noexcept { return mTyped == nullptr; }
    template <class U> bool operator<(SmartPtr<U> const& other) const noexcept { return mObj < other.getObj(); }

private:
    template <class U> friend class SmartPtr;

    static Obj* toObj(T* object)
    {
        if constexpr (std::is_base_of_v<Obj, T>) {
            return static_cast<Obj*>(object);
        } else {
            // An interface view: the object behind it derives from Obj.
            return dynamic_cast<Obj*>(object);
        }
    }
};

template <class U, class T> SmartPtr<U> static_pointer_cast(SmartPtr<T> const& from)
{
    return SmartPtr<U>(static_cast<U*>(from.get()));
}

template <class U, class T> SmartPtr<U> dynamic_pointer_cast(SmartPtr<T> const& from)
{
    return SmartPtr<U>(dynamic_cast<U*>(from.get()));
}

// A hold that raises the reference count only. It never deletes an object that no SmartPtr held.
class HoldAlive {
public:
    HoldAlive() noexcept = default;
    explicit HoldAlive(Obj const* object) { set(object); }
    HoldAlive(HoldAlive const& other) { set(other.mObj); }
    HoldAlive& operator=(HoldAlive const& other)
    {
        if (this != &other) {
            set(other.mObj);
        }
        return *this;
    }
    ~HoldAlive() { clear(); }

    // Gives up the current hold, then holds `object`; stays empty when another thread is
    // already shutting the object down, or its last hold is being given back.
    void set(Obj const* object)
    {
        clear();
        if (object) {
            take(object);
        }
    }
    void clear()
    {
        if (mObj) {
            release();
        }
    }
    // Releasing this hold would delete the object.
    bool mightRefFinish() const;

    Obj* get() const noexcept { return mObj; }
    explicit operator bool() const noexcept { return mObj != nullptr; }

private:
    void take(Obj const* object);
    void release();

    Obj* mObj = nullptr;
};

inline void HoldAlive::take(Obj const* object)
{
    if (!object->__rc_hold_inc()) {
        return;
    }
    if (object->isShutDown() && !pthread_equal(object->getShutdownThreadId(), pthread_self())) {
        object->__rc_pure_dec();
        return;
    }
    mObj = const_cast<Obj*>(object);
}

inline void HoldAlive::release()
{
    Obj* object = mObj;
    mObj = nullptr;
    // An object no SmartPtr manages is not touched once the count went down: its owner may be
    // waiting for that to free it (a thread object waits for its holds).
    if (object->getSmartCount() == 0) {
        object->__rc_pure_dec();
        return;
    }
    if (object->__rc_pure_dec() && object->getSmartCount() != 0 && !object->isShutDown()) {
        // The last holder of a SmartPtr-managed object: delete it through the ordinary path.
        SmartPtrBase::releaseLast(object);
    }
}

// A plain type made shareable: T joined with Obj, destroyed T first, then Obj.
template <class T> class CreatePtrType : public Obj, public T {
public:
    using T::T;
    CreatePtrType() = default;
    CreatePtrType(T const& value)
        : T(value)
    {
    }
    CreatePtrType(T&& value)
        : T(std::move(value))
    {
    }
    ~CreatePtrType() override = default;
};

} // namespace smart_ptr
} // namespace hx

using hx::smart_ptr::SmartPtr;
