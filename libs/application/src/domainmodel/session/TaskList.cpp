#include "domainmodel/session/TaskList.h"

#include "FullLog.h"
#include "delegate/SyncCallbacks.h"
#include "delegate/Task.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "threading/Post.h"

#include <utility>

namespace application::dm {

namespace {

bool sameUser(SmartPtr<Task> const& task, UserIdentity const& user)
{
    return std::string(task->getTargetUser()) == std::string(user);
}

void postToCurrent(std::function<void()> const& call)
{
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(call)));
}

} // namespace

void TaskList::onShutdownBegin()
{
    checkThread("TaskList::onShutdownBegin");
    clear();
    DomainObjectTraits::onShutdownBegin();
}

void TaskList::addTask(SmartPtr<Task> const& task)
{
    checkThread("TaskList::addTask");
    if (!task)
        return;
    mTasks[task->getSessionIdentity()].push_back(task);
    notifyChange();
}

void TaskList::eraseTask(SmartPtr<Task> const& task)
{
    checkThread("TaskList::eraseTask");
    if (!task)
        return;
    auto const session = mTasks.find(task->getSessionIdentity());
    if (session == mTasks.end())
        return;
    for (auto entry = session->second.begin(); entry != session->second.end(); ++entry)
        if (entry->get() == task.get()) {
            session->second.erase(entry);
            if (session->second.empty())
                mTasks.erase(session);
            notifyChange();
            return;
        }
}

void TaskList::clear()
{
    checkThread("TaskList::clear");
    std::map<std::string, Tasks> const all = std::exchange(mTasks, {});
    for (auto const& [session, tasks] : all)
        for (SmartPtr<Task> const& task : tasks)
            task->abort(Task::OnAborted());
    mFileManagerCreator = nullptr;
    mCaseDiaryCreator = nullptr;
    mUploadCreator = nullptr;
    mDownloadCreator = nullptr;
    mSystemInfoCreator = nullptr;
    mRKF_ActivationCreator = nullptr;
}

TaskList::Tasks TaskList::getTasks(std::string const& type) const
{
    Tasks found;
    for (auto const& [session, tasks] : mTasks)
        for (SmartPtr<Task> const& task : tasks)
            if (task->getTaskType() == type)
                found.push_back(task);
    return found;
}

TaskList::Tasks TaskList::getTasks(std::string const& type, SessionIdentity const& session) const
{
    Tasks found;
    auto const entry = mTasks.find(session);
    if (entry != mTasks.end())
        for (SmartPtr<Task> const& task : entry->second)
            if (task->getTaskType() == type)
                found.push_back(task);
    return found;
}

TaskList::Tasks TaskList::getTasks(
    std::string const& type, SessionIdentity const& session, UserIdentity const& user) const
{
    Tasks found;
    for (SmartPtr<Task> const& task : getTasks(type, session))
        if (sameUser(task, user))
            found.push_back(task);
    return found;
}

TaskList::Tasks TaskList::getFileReleatedTasksOf(SessionIdentity const& session) const
{
    return fileTasksOf(session, [](UserIdentity const&) { return true; });
}

bool TaskList::hasActiveFileTransfers() const
{
    return hasTasksOf(Task::cFileDownloadTask) || hasTasksOf(Task::cFileUploadTask)
        || hasTasksOf(Task::cFileManagerTask);
}

bool TaskList::hasActiveFileTransfers(SessionIdentity const& session) const
{
    return !getFileReleatedTasksOf(session).empty();
}

bool TaskList::hasActiveFileTransfers(SessionIdentity const& session, UserIdentity const& user) const
{
    return hasTasksOf(Task::cFileDownloadTask, session, user) || hasTasksOf(Task::cFileUploadTask, session, user)
        || hasTasksOf(Task::cFileManagerTask, session, user);
}

void TaskList::abortAllFileTransfers(Done const& done)
{
    checkThread("TaskList::abortAllFileTransfers");
    Tasks all = getTasks(Task::cFileUploadTask);
    for (char const* type : { Task::cFileDownloadTask, Task::cFileManagerTask })
        for (SmartPtr<Task> const& task : getTasks(type))
            all.push_back(task);
    abortJoined(all, done);
}

void TaskList::abortAllFileTransfers(SessionIdentity const& session, Done const& done)
{
    checkThread("TaskList::abortAllFileTransfers");
    abortJoined(getFileReleatedTasksOf(session), done);
}

void TaskList::abortAllFileTransfersOfTarget(SessionIdentity const& session, UserIdentity const& user, Done const& done)
{
    checkThread("TaskList::abortAllFileTransfersOfTarget");
    abortJoined(fileTasksOf(session, [&user](UserIdentity const& target) { return target == user; }), done);
}

void TaskList::abortAllFileTransfersNotOfTarget(
    SessionIdentity const& session, LastingUserDescriptions const& targets, Done const& done)
{
    checkThread("TaskList::abortAllFileTransfersNotOfTarget");
    abortJoined(
        fileTasksOf(session, [&targets](UserIdentity const& target) { return !targets.contains(target); }), done);
}

void TaskList::abortAllSysInfoGatherer(SessionIdentity const& session, Done const& done)
{
    checkThread("TaskList::abortAllSysInfoGatherer");
    abortJoined(getTasks(Task::cSystemInformationTask, session), done);
}

void TaskList::abortAllSysInfoGatherer(SessionIdentity const& session, UserIdentity const& user, Done const& done)
{
    checkThread("TaskList::abortAllSysInfoGatherer");
    abortJoined(sysInfoTasksOf(session, [&user](UserIdentity const& target) { return target == user; }), done);
}

void TaskList::abortAllSysInfoGathererNotOfTarget(
    SessionIdentity const& session, LastingUserDescriptions const& targets, Done const& done)
{
    checkThread("TaskList::abortAllSysInfoGathererNotOfTarget");
    abortJoined(
        sysInfoTasksOf(session, [&targets](UserIdentity const& target) { return !targets.contains(target); }), done);
}

void TaskList::createAndStartFileManagerTask(SessionIdentity const& session)
{
    checkThread("TaskList::createAndStartFileManagerTask");
    Tasks const running = getTasks(Task::cFileManagerTask, session);
    if (!running.empty())
        running.front()->activate();
    else if (mFileManagerCreator)
        mFileManagerCreator(*this, session);
    else
        missingCreator("file manager", OnFailure());
}

void TaskList::createAndStartCaseDiaryTask()
{
    checkThread("TaskList::createAndStartCaseDiaryTask");
    Tasks const running = getTasks(Task::cStartCaseDiaryTask);
    if (!running.empty())
        running.front()->activate();
    else if (mCaseDiaryCreator)
        mCaseDiaryCreator(*this);
    else
        missingCreator("case diary", OnFailure());
}

void TaskList::createAndStartFileUpload(UserIdentity const& user, SessionIdentity const& session, Files const& files,
    OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("TaskList::createAndStartFileUpload");
    if (mUploadCreator)
        mUploadCreator(*this, user, session, files, onResult, onFailure);
    else
        missingCreator("file upload", onFailure);
}

void TaskList::createAndStartFileDownload(UserIdentity const& user, SessionIdentity const& session, Files const& files,
    OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("TaskList::createAndStartFileDownload");
    if (mDownloadCreator)
        mDownloadCreator(*this, user, session, files, onResult, onFailure);
    else
        missingCreator("file download", onFailure);
}

void TaskList::createAndStartSystemInformationTask(SmartPtr<Session> const& session, SmartPtr<User> const& user)
{
    checkThread("TaskList::createAndStartSystemInformationTask");
    if (mSystemInfoCreator)
        mSystemInfoCreator(*this, user, session);
    else
        missingCreator("system information", OnFailure());
}

void TaskList::createAndStartInstallRemoteHostTask(UserIdentity const& user, SessionIdentity const& session)
{
    checkThread("TaskList::createAndStartInstallRemoteHostTask");
    if (mInstallRemoteHostCreator)
        mInstallRemoteHostCreator(*this, user, session);
    else
        missingCreator("remote host installation", OnFailure());
}

void TaskList::createAndStartRKF_Activation(UserIdentity const& user, SessionIdentity const& session)
{
    checkThread("TaskList::createAndStartRKF_Activation");
    if (mRKF_ActivationCreator)
        mRKF_ActivationCreator(*this, user, session);
    else
        missingCreator("RKF activation", OnFailure());
}

void TaskList::createAndStartRSC_Activation(
    UserIdentity const& user, SessionIdentity const& session, std::string const& text, bool flag)
{
    checkThread("TaskList::createAndStartRSC_Activation");
    if (mRSC_ActivationCreator)
        mRSC_ActivationCreator(*this, user, session, text, flag);
    else
        missingCreator("RSC activation", OnFailure());
}

void TaskList::createAndStartCreateReportTask(hx::io::Path const& path, std::function<void()> const& done)
{
    checkThread("TaskList::createAndStartCreateReportTask");
    if (mCreateReportCreator) {
        mCreateReportCreator(*this, path, done);
        return;
    }
    // Whoever waits for the report goes on without one.
    HX_LOG(LogWarning) << "task list: no report creator; no report made" << std::endl;
    if (done)
        postToCurrent(done);
}

void TaskList::abortJoined(Tasks const& tasks, Done const& done)
{
    SmartPtr<hx::delegate::SyncCallbacks> const joiner(new hx::delegate::SyncCallbacks(
        [done] {
            if (done)
                done(hx::NoError);
        },
        [done](hx::ErrorID error) {
            if (done)
                done(error);
        }));
    for (SmartPtr<Task> const& task : tasks)
        task->abort(joiner->bindErrorOnly());
    joiner->triggerUpdate();
}

TaskList::Tasks TaskList::fileTasksOf(
    SessionIdentity const& session, std::function<bool(UserIdentity const&)> const& keep) const
{
    Tasks found;
    for (char const* type : { Task::cFileUploadTask, Task::cFileDownloadTask, Task::cFileManagerTask })
        for (SmartPtr<Task> const& task : getTasks(type, session))
            if (keep(task->getTargetUser()))
                found.push_back(task);
    return found;
}

TaskList::Tasks TaskList::sysInfoTasksOf(
    SessionIdentity const& session, std::function<bool(UserIdentity const&)> const& keep) const
{
    Tasks found;
    for (SmartPtr<Task> const& task : getTasks(Task::cSystemInformationTask, session))
        if (keep(task->getTargetUser()))
            found.push_back(task);
    return found;
}

void TaskList::missingCreator(char const* what, OnFailure const& onFailure) const
{
    HX_LOG(LogWarning) << "task list: no " << what << " creator; nothing started" << std::endl;
    if (onFailure)
        postToCurrent([onFailure] { onFailure(hx::vorna_NotImplemented); });
}

} // namespace application::dm
