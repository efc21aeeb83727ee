// sl::CreatorStacks<Interface>: process-wide stacks of creator functions, one per kind, under one
// recursive lock. The newest creator of a kind makes that kind's objects, so a test or another
// implementation can be pushed in front of the real one and popped again. An empty stack makes
// nothing (an empty pointer) and popping it changes nothing.
// Any thread: every operation holds the lock for its whole run, the creator's call included, so a
// creator must not wait for another thread that uses the same stacks.
#pragma once

#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"

#include <map>
#include <vector>

namespace sl {

template <class Interface> class CreatorStacks {
public:
    using Creator = SmartPtr<Interface> (*)();

    // The process-wide stacks of the interface, made on first use.
    static CreatorStacks& instance()
    {
        static CreatorStacks stacks;
        return stacks;
    }

    void push(int kind, Creator creator)
    {
        hx::threading::ScopedLock hold(mStacks);
        mStacks[kind].push_back(creator);
    }

    void pop(int kind)
    {
        hx::threading::ScopedLock hold(mStacks);
        auto it = mStacks.find(kind);
        if (it != mStacks.end() && !it->second.empty())
            it->second.pop_back();
    }

    SmartPtr<Interface> create(int kind) const
    {
        hx::threading::ScopedLock hold(mStacks);
        auto it = mStacks.find(kind);
        if (it == mStacks.end() || it->second.empty())
            return SmartPtr<Interface>();
        return it->second.back()();
    }

    size_t depth(int kind) const
    {
        hx::threading::ScopedLock hold(mStacks);
        auto it = mStacks.find(kind);
        return it == mStacks.end() ? 0 : it->second.size();
    }

private:
    hx::threading::CreateLockableType<std::map<int, std::vector<Creator>>> mStacks;
};

} // namespace sl
