// application::dm::Task: one long-running task of a support session as the task list knows it: the
// session it belongs to, the user it works for, its type text (the kind's name inside double
// quotes, the quotes part of it), how to abort it and how to bring a running one forward.
// Made by the hosting application's creators; used on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/user/User.h"

#include "ErrorID.h"

#include <functional>
#include <string>

namespace application::dm {

class Task : public hx::smart_ptr::Obj {
public:
    using OnAborted = std::function<void(hx::ErrorID)>;

    static constexpr char cFileManagerTask[] = "\"FileManagerTask\"";
    static constexpr char cStartCaseDiaryTask[] = "\"StartCaseDiaryTask\"";
    static constexpr char cFileUploadTask[] = "\"DnDFileUploadTransferTask\"";
    static constexpr char cFileDownloadTask[] = "\"DnDFileDownloadTransferTask\"";
    static constexpr char cSystemInformationTask[] = "\"SystemInformationTask\"";
    static constexpr char cRKF_ActivationTask[] = "\"RKF_ActivationTask\"";

    ~Task() override = default;

    virtual SessionIdentity getSessionIdentity() const = 0;
    virtual UserIdentity getTargetUser() const = 0;
    // Stops the task; `done` (may be empty) gets its result.
    virtual void abort(OnAborted const& done) = 0;
    virtual std::string getTaskType() const = 0;
    virtual void activate() = 0;
};

} // namespace application::dm
