// application::dm::TaskList: the tasks of this process's sessions, a local singleton reached by its
// type name. Tasks are filed under their session's identity (sessions in byte order, each session's
// tasks in the order of adding) and found by their exact type text. Groups are aborted with one
// joined completion: once every selected task has reported, with the first error or 0; with no task
// selected, with 0 from the queue.
//
// The hosting application injects the creators that make and start tasks; this program injects
// none. A start without its creator reports vorna_NotImplemented to its failure callback, posted;
// the report start posts its completion, so that a closing session does not wait for ever.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/user/User.h"

#include "ErrorID.h"
#include "io/Path.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace application::dm {

class LastingUserDescriptions;
class Session;

class TaskList : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    using Tasks = std::vector<SmartPtr<Task>>;
    using Done = std::function<void(hx::ErrorID)>;
    using Files = std::vector<std::string>;
    using OnResult = std::function<void(std::string const&)>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    using FileManagerTaskCreator = std::function<void(TaskList&, SessionIdentity const&)>;
    using CaseDiaryCreator = std::function<void(TaskList&)>;
    using CreateReportCreator = std::function<void(TaskList&, hx::io::Path const&, std::function<void()> const&)>;
    using FileTransferCreator = std::function<void(
        TaskList&, UserIdentity const&, SessionIdentity const&, Files const&, OnResult const&, OnFailure const&)>;
    using SystemInfoCreator = std::function<void(TaskList&, SmartPtr<User> const&, SmartPtr<Session> const&)>;
    using UserTaskCreator = std::function<void(TaskList&, UserIdentity const&, SessionIdentity const&)>;
    using RSC_ActivationCreator
        = std::function<void(TaskList&, UserIdentity const&, SessionIdentity const&, std::string const&, bool)>;

    static std::string type() { return "TaskList"; }
    std::string getType() const override { return type(); }

    // Aborts every task, forgets them and the creators that a shutdown releases.
    void onShutdownBegin() override;

    // After the session's other tasks; notifies the change. An empty task is ignored.
    void addTask(SmartPtr<Task> const& task);
    // The first entry holding this very task; notifies the change when found.
    void eraseTask(SmartPtr<Task> const& task);
    // Aborts every task without a callback and forgets them; six creators go, the report,
    // installation and RSC creators stay. No change notification.
    void clear();

    Tasks getTasks(std::string const& type) const;
    Tasks getTasks(std::string const& type, SessionIdentity const& session) const;
    Tasks getTasks(std::string const& type, SessionIdentity const& session, UserIdentity const& user) const;
    size_t numOfTasks(std::string const& type) const { return getTasks(type).size(); }
    size_t numOfTasks(std::string const& type, SessionIdentity const& session) const
    {
        return getTasks(type, session).size();
    }
    size_t numOfTasks(std::string const& type, SessionIdentity const& session, UserIdentity const& user) const
    {
        return getTasks(type, session, user).size();
    }
    bool hasTasksOf(std::string const& type) const { return numOfTasks(type) != 0; }
    bool hasTasksOf(std::string const& type, SessionIdentity const& session) const
    {
        return numOfTasks(type, session) != 0;
    }
    bool hasTasksOf(std::string const& type, SessionIdentity const& session, UserIdentity const& user) const
    {
        return numOfTasks(type, session, user) != 0;
    }
    // Uploads, then downloads, then file managers.
    Tasks getFileReleatedTasksOf(SessionIdentity const& session) const;
    bool hasActiveFileTransfers() const;
    bool hasActiveFileTransfers(SessionIdentity const& session) const;
    bool hasActiveFileTransfers(SessionIdentity const& session, UserIdentity const& user) const;

    void abortAllFileTransfers(Done const& done);
    void abortAllFileTransfers(SessionIdentity const& session, Done const& done);
    void abortAllFileTransfersOfTarget(SessionIdentity const& session, UserIdentity const& user, Done const& done);
    void abortAllFileTransfersNotOfTarget(
        SessionIdentity const& session, LastingUserDescriptions const& targets, Done const& done);
    void abortAllSysInfoGatherer(SessionIdentity const& session, Done const& done);
    void abortAllSysInfoGatherer(SessionIdentity const& session, UserIdentity const& user, Done const& done);
    void abortAllSysInfoGathererOfTarget(SessionIdentity const& session, UserIdentity const& user, Done const& done)
    {
        abortAllSysInfoGatherer(session, user, done);
    }
    void abortAllSysInfoGathererNotOfTarget(
        SessionIdentity const& session, LastingUserDescriptions const& targets, Done const& done);

    // A running file manager of the session is brought forward instead.
    void createAndStartFileManagerTask(SessionIdentity const& session);
    // A running case diary of any session is brought forward instead.
    void createAndStartCaseDiaryTask();
    void createAndStartFileUpload(UserIdentity const& user, SessionIdentity const& session, Files const& files,
        OnResult const& onResult, OnFailure const& onFailure);
    void createAndStartFileDownload(UserIdentity const& user, SessionIdentity const& session, Files const& files,
        OnResult const& onResult, OnFailure const& onFailure);
    void createAndStartSystemInformationTask(SmartPtr<Session> const& session, SmartPtr<User> const& user);
    void createAndStartInstallRemoteHostTask(UserIdentity const& user, SessionIdentity const& session);
    void createAndStartRKF_Activation(UserIdentity const& user, SessionIdentity const& session);
    void createAndStartRSC_Activation(
        UserIdentity const& user, SessionIdentity const& session, std::string const& text, bool flag);
    void createAndStartCreateReportTask(hx::io::Path const& path, std::function<void()> const& done);

    void setFileManagerTaskCreator(FileManagerTaskCreator const& creator) { mFileManagerCreator = creator; }
    void setCaseDiaryCreator(CaseDiaryCreator const& creator) { mCaseDiaryCreator = creator; }
    void setCreateReportCreator(CreateReportCreator const& creator) { mCreateReportCreator = creator; }
    void setDragAndDropUploadCreator(FileTransferCreator const& creator) { mUploadCreator = creator; }
    void setDragAndDropDownloadCreator(FileTransferCreator const& creator) { mDownloadCreator = creator; }
    void setSystemInfoCreator(SystemInfoCreator const& creator) { mSystemInfoCreator = creator; }
    void setInstallRemoteHostCreator(UserTaskCreator const& creator) { mInstallRemoteHostCreator = creator; }
    void setRKF_ActivationCreator(UserTaskCreator const& creator) { mRKF_ActivationCreator = creator; }
    void setRSC_ActivationCreator(RSC_ActivationCreator const& creator) { mRSC_ActivationCreator = creator; }

private:
    // One joined completion for the tasks, collected before the first abort.
    static void abortJoined(Tasks const& tasks, Done const& done);
    // The session's tasks of the file kinds whose target passes `keep`.
    Tasks fileTasksOf(SessionIdentity const& session, std::function<bool(UserIdentity const&)> const& keep) const;
    Tasks sysInfoTasksOf(SessionIdentity const& session, std::function<bool(UserIdentity const&)> const& keep) const;
    void missingCreator(char const* what, OnFailure const& onFailure) const;

    std::map<std::string, Tasks> mTasks;
    FileManagerTaskCreator mFileManagerCreator;
    CaseDiaryCreator mCaseDiaryCreator;
    CreateReportCreator mCreateReportCreator;
    FileTransferCreator mUploadCreator;
    FileTransferCreator mDownloadCreator;
    SystemInfoCreator mSystemInfoCreator;
    UserTaskCreator mInstallRemoteHostCreator;
    UserTaskCreator mRKF_ActivationCreator;
    RSC_ActivationCreator mRSC_ActivationCreator;
};

} // namespace application::dm
