// What the copy job's tests share: random content, a plain-store source that can announce other
// sizes than it holds and run a test's step while it renders, and a listener that notes each end
// with the job's data at that moment and lets a test wait for it. Header only: the threading tests
// use it too.
#pragma once

#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace copy_clipboard_test {

using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardFormats;
using service::ClipboardRMI;
using service::ClipboardServer;
using service::ClipboardSizeList;
using service::CopyClipboard;

constexpr uint32_t cBlock = CopyClipboard::cBlockSize;

inline std::string randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

inline std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text(list.size(), '\0');
    list.copy(text.data());
    return text;
}

inline hx::mem::MemoryAtomList atomsOf(std::string const& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

class ScriptedSource : public ClipboardServer {
public:
    using ClipboardServer::ClipboardServer;

    // The size list the next render requests are answered with; none: the sizes held.
    void announce(std::optional<ClipboardSizeList> sizes)
    {
        std::lock_guard lock(mScriptMutex);
        mAnnounced = std::move(sizes);
    }
    void whileRendering(std::function<void()> step)
    {
        std::lock_guard lock(mScriptMutex);
        mWhileRendering = std::move(step);
    }

    void renderDataAsyncRequest(unsigned int transactionId, ClipboardFormatList const& formats) override
    {
        std::optional<ClipboardSizeList> announced;
        std::function<void()> step;
        {
            std::lock_guard lock(mScriptMutex);
            announced = mAnnounced;
            step = mWhileRendering;
        }
        if (step)
            step();
        if (!announced) {
            ClipboardServer::renderDataAsyncRequest(transactionId, formats);
            return;
        }
        ClipboardRMI::renderDataAsyncRequest(transactionId, formats);
        onRenderResponse(transactionId, *announced);
    }

private:
    std::mutex mScriptMutex;
    std::optional<ClipboardSizeList> mAnnounced;
    std::function<void()> mWhileRendering;
};

class Ends : public service::Job::IJobEvent {
public:
    struct End {
        hx::ErrorID code;
        std::string data;
        bool doneYet;
    };

    void onJobIOResultEvent(SmartPtr<service::Job> const& job, hx::ErrorID code) override
    {
        auto const* copy = dynamic_cast<CopyClipboard const*>(job.get());
        ASSERT_NE(copy, nullptr);
        std::lock_guard lock(mMutex);
        mEnds.push_back({ code, textOf(copy->data()), copy->isDone() });
        mChanged.notify_all();
    }
    std::vector<End> ends() const
    {
        std::lock_guard lock(mMutex);
        return mEnds;
    }
    // The n-th end (from 1), once told; a bound only ends a test that fails anyway.
    std::optional<End> waitFor(size_t n)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, std::chrono::seconds(120), [&] { return mEnds.size() >= n; }))
            return std::nullopt;
        return mEnds[n - 1];
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<End> mEnds;
};

struct Progress {
    unsigned int a = 0;
    unsigned int b = 0;
    unsigned long c = 0;
    unsigned long d = 0;
};

inline Progress progressOf(CopyClipboard const& job)
{
    Progress p;
    job.getProgress(p.a, p.b, p.c, p.d);
    return p;
}

} // namespace copy_clipboard_test
