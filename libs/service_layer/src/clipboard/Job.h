// service::Job: a task that copies something, with a kind name, one listener told of its end,
// cancellation, state queries and progress. The listener is set and read under the job's lock.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"

#include <string>

namespace service {

class Job : public virtual hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
    static inline std::string const cFileTransfer = "CopyFile";
    static inline std::string const cDirectoryTransfer = "CopyDirectory";
    static inline std::string const cClipboardTransfer = "CopyClipboard";

    class IJobEvent : public virtual hx::smart_ptr::Obj {
    public:
        virtual void onOutputProgressEvent(SmartPtr<Job> const&) { }
        virtual void onJobIOResultEvent(SmartPtr<Job> const&, hx::ErrorID) { }
        ~IJobEvent() override = default;
    };

    explicit Job(std::string kind)
        : mKind(std::move(kind))
    {
    }
    ~Job() override = default;

    virtual void cancel() = 0;
    virtual bool isDone() const = 0;
    virtual bool isIdle() const = 0;
    virtual hx::ErrorID getLastError() const = 0;
    // (parts done, parts in all, bytes done, bytes in all).
    virtual void getProgress(unsigned int& a, unsigned int& b, unsigned long& c, unsigned long& d) const = 0;

    std::string const& kind() const { return mKind; }
    // Null clears it; the owner clears it before dropping the job.
    void setListener(IJobEvent* listener);
    IJobEvent* listener() const;

protected:
    IJobEvent* mListener = nullptr; // under the job's lock

private:
    std::string mKind;
};

} // namespace service
