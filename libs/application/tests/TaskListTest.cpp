/*
 * Runs a task list on a worker thread with tasks that do no work but write aborts and activations
 * into a shared journal. An abort stays open until the test calls the completion the task has
 * stored, so a test decides when and with which error it ends. The list's queued callbacks arrive
 * in a later turn of the thread, and the tests therefore add an empty run before they check them.
 * Queries, joined aborts, reuse of running tasks, the creators and clearing are tested this way.
 */
#include "domainmodel/session/TaskList.h"
#include "domainmodel/inquiry/LastingUserDescription.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using application::dm::LastingUserDescription;
using application::dm::LastingUserDescriptions;
using application::dm::SessionIdentity;
using application::dm::Task;
using application::dm::TaskList;
using application::dm::UserIdentity;

// A task that records its aborts and answers them when told.
class ListedTask : public Task {
public:
    // The journal is borrowed, not owned, and has to outlive the task.
    ListedTask(std::string type, std::string session, std::string user, std::vector<std::string>* journal)
        : mType(std::move(type))
        , mSession(std::move(session))
        , mUser(std::move(user))
        , mJournal(journal)
    {
    }
    SessionIdentity getSessionIdentity() const override { return SessionIdentity(mSession); }
    UserIdentity getTargetUser() const override { return UserIdentity(mUser); }
    // Each abort adds one more completion, so front() is the answer to the first abort and back()
    // the answer to the latest. A completion that has been called stays in the vector.
    void abort(OnAborted const& done) override
    {
        mJournal->push_back("abort " + mType + " " + mUser);
        pending.push_back(done);
    }
    std::string getTaskType() const override { return mType; }
    void activate() override { mJournal->push_back("activate " + mType + " " + mSession); }

    std::vector<OnAborted> pending;

private:
    std::string mType;
    std::string mSession;
    std::string mUser;
    std::vector<std::string>* mJournal;
};

struct TaskListTest : ::testing::Test {
    TaskListTest()
    {
        run([&] { list = new TaskList(); });
    }
    ~TaskListTest() override
    {
        // Released on the thread that used it, and while the journal still exists: that member is
        // declared last and destroyed first.
        run([&] { list = nullptr; });
    }
    SmartPtr<ListedTask> add(std::string const& type, std::string const& session, std::string const& user)
    {
        // Has to be called inside run(), because it changes the list directly. The returned
        // pointer lets the test answer aborts later.
        SmartPtr<ListedTask> const task(new ListedTask(type, session, user, &journal));
        list->addTask(task);
        return task;
    }
    void run(std::function<void()> const& body) { hx::test::runOn(thread, body); }
    // The joined completions the body's abort calls got, once the queue has run.
    std::vector<hx::ErrorID> completions(std::function<void(TaskList::Done const&)> const& body)
    {
        std::vector<hx::ErrorID> got;
        run([&] { body([&got](hx::ErrorID error) { got.push_back(error); }); });
        // Lets the completions queued by the body arrive. They write to the local vector by
        // reference, so they have to be through before this function returns.
        run([] {});
        return got;
    }

    hx::test::Worker thread { "task list" };
    SmartPtr<TaskList> list;
    std::vector<std::string> journal;
};

TEST_F(TaskListTest, QueriesMatchTheQuotedTypeTextBySessionAndUser)
{
    run([&] {
        // The session that sorts last is added first, so an answer in plain order of adding would
        // differ from the expected order by session.
        add(Task::cFileManagerTask, "Session~b", "home/User~1");
        add(Task::cFileUploadTask, "Session~a", "home/User~2");
        add(Task::cFileManagerTask, "Session~a", "home/User~2");
        add(Task::cFileManagerTask, "Session~a", "home/User~3");
        add(Task::cRKF_ActivationTask, "Session~a", "home/User~3");

        struct Case {
            char const* what;
            size_t found;
            size_t expected;
        };
        SessionIdentity const a("Session~a");
        UserIdentity const user3("home/User~3");
        // The boolean queries are compared as 0 or 1. The file tasks of Session~a are one upload
        // and two file managers, which makes 3; its activation task is not among them. The type
        // constants contain quotation marks, so the bare word finds nothing.
        Case const cases[] = {
            { "type in all sessions", list->numOfTasks(Task::cFileManagerTask), 3 },
            { "type without its quotes", list->numOfTasks("FileManagerTask"), 0 },
            { "type in one session", list->numOfTasks(Task::cFileManagerTask, a), 2 },
            { "type for one user", list->numOfTasks(Task::cFileManagerTask, a, user3), 1 },
            { "RKF for the user", list->hasTasksOf(Task::cRKF_ActivationTask, a, user3), 1 },
            { "RKF for another user", list->hasTasksOf(Task::cRKF_ActivationTask, a, UserIdentity("home/User~2")), 0 },
            { "unknown session", list->numOfTasks(Task::cFileManagerTask, SessionIdentity("Session~c")), 0 },
            { "file tasks of a session", list->getFileReleatedTasksOf(a).size(), 3 },
            { "file transfers for a user", list->hasActiveFileTransfers(a, user3), 1 },
            { "file transfers anywhere", list->hasActiveFileTransfers(), 1 },
        };
        for (Case const& c : cases)
            EXPECT_EQ(c.found, c.expected) << c.what;

        // Sessions in byte order, each in the order of adding.
        TaskList::Tasks const managers = list->getTasks(Task::cFileManagerTask);
        // Asserted, since the next lines would index past the end of a shorter list.
        ASSERT_EQ(managers.size(), 3u);
        EXPECT_EQ(std::string(managers[0]->getTargetUser()), "home/User~2");
        EXPECT_EQ(std::string(managers[1]->getTargetUser()), "home/User~3");
        EXPECT_EQ(std::string(managers[2]->getSessionIdentity()), "Session~b");
        // Uploads before file managers.
        EXPECT_EQ(list->getFileReleatedTasksOf(a).front()->getTaskType(), Task::cFileUploadTask);
    });
}

TEST_F(TaskListTest, AnEmptyAbortCallsBackOnceWithNoErrorFromTheQueue)
{
    bool inside = false;
    // No task exists, so there is nothing to wait for. Each of the two calls must still complete,
    // or a caller waiting for the abort would hang.
    std::vector<hx::ErrorID> const got = completions([&](TaskList::Done const& done) {
        list->abortAllFileTransfers(SessionIdentity("Session~a"), done);
        list->abortAllSysInfoGatherer(SessionIdentity("Session~a"), done);
        inside = journal.empty();
    });
    EXPECT_TRUE(inside);
    // One success per call: neither completion is lost or sent twice.
    EXPECT_EQ(got, (std::vector<hx::ErrorID> { hx::NoError, hx::NoError }));
    run([&] { EXPECT_FALSE(list->hasActiveFileTransfers()); });
}

TEST_F(TaskListTest, AJoinedAbortWaitsForEveryTaskAndKeepsAnError)
{
    std::vector<SmartPtr<ListedTask>> tasks;
    std::vector<hx::ErrorID> got;
    run([&] {
        tasks.push_back(add(Task::cFileDownloadTask, "Session~a", "home/User~1"));
        tasks.push_back(add(Task::cFileManagerTask, "Session~a", "home/User~2"));
        tasks.push_back(add(Task::cSystemInformationTask, "Session~a", "home/User~1"));
        // The users whose transfers may go on, here the one who owns the file manager.
        std::deque<SmartPtr<LastingUserDescription>> kept { SmartPtr<LastingUserDescription>(
            new LastingUserDescription()) };
        kept.front()->userIdentity(UserIdentity("home/User~2"));
        // Of the three tasks just the download is aborted. The file manager belongs to the kept
        // user, and the system information task is no file transfer although its user is not kept.
        list->abortAllFileTransfersNotOfTarget(SessionIdentity("Session~a"), LastingUserDescriptions(kept),
            [&got](hx::ErrorID error) { got.push_back(error); });
    });
    run([] {});
    EXPECT_EQ(journal, (std::vector<std::string> { "abort \"DnDFileDownloadTransferTask\" home/User~1" }));
    EXPECT_TRUE(got.empty()) << "the download has not answered";
    // The download is the one task being waited for, so its answer ends the joined abort, and its
    // timeout reaches the caller instead of a success.
    run([&] { tasks[0]->pending.front()(hx::sl_TimeOut); });
    run([] {});
    EXPECT_EQ(got, std::vector<hx::ErrorID> { hx::sl_TimeOut });

    journal.clear();
    got.clear();
    run([&] {
        // The download is aborted a second time, since its earlier abort did not take it off the
        // list. Together with the file manager that makes two journal lines.
        list->abortAllFileTransfers([&got](hx::ErrorID error) { got.push_back(error); });
        // The latest completion is the one for this abort; front() was already used for the
        // earlier one. The file manager is still open, so the caller hears nothing yet.
        tasks[0]->pending.back()(hx::NoError);
    });
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_TRUE(got.empty());
    run([&] { tasks[1]->pending.back()(hx::NoError); });
    run([] {});
    // One callback for two tasks, and a success: the timeout of the earlier abort does not carry
    // over into this one.
    EXPECT_EQ(got, std::vector<hx::ErrorID> { hx::NoError });
    run([&] { EXPECT_EQ(list->numOfTasks(Task::cFileManagerTask), 1u) << "aborting removes nothing"; });
}

TEST_F(TaskListTest, StartsReuseRunningTasksAndWithoutACreatorReportOrGoOn)
{
    std::vector<std::string> created;
    std::vector<hx::ErrorID> failures;
    int reports = 0;
    run([&] {
        add(Task::cFileManagerTask, "Session~a", "home/User~1");
        add(Task::cStartCaseDiaryTask, "Session~b", "home/User~1");
        // This creator only notes the session and adds no task, so the journal and this list
        // together show whether a call reused a task or asked for a new one.
        list->setFileManagerTaskCreator([&](TaskList&, SessionIdentity const& session) {
            created.push_back("file manager " + std::string(session));
        });
        list->createAndStartFileManagerTask(SessionIdentity("Session~a"));
        // Session~c has no file manager, so the creator is called. Session~a has one, which is
        // activated instead.
        list->createAndStartFileManagerTask(SessionIdentity("Session~c"));
        // Takes no session: the running diary task is found in Session~b and activated.
        list->createAndStartCaseDiaryTask();
        // No upload creator is set. The call reports that through its failure callback, with the
        // not implemented error checked below.
        list->createAndStartFileUpload(UserIdentity("home/User~1"), SessionIdentity("Session~a"), {}, {},
            [&](hx::ErrorID error) { failures.push_back(error); });
        // A report without a creator is skipped, but its callback still comes, so whatever waits
        // for the report can go on.
        list->createAndStartCreateReportTask(hx::io::Path("/tmp/log", true), [&] { ++reports; });
        list->createAndStartRKF_Activation(UserIdentity("home/User~1"), SessionIdentity("Session~a"));
        // Callers may rely on getting neither callback before the call returns; both come in the
        // next turn of the thread.
        EXPECT_TRUE(failures.empty() && reports == 0) << "reported inside the call";
    });
    run([] {});
    EXPECT_EQ(journal,
        (std::vector<std::string> {
            "activate \"FileManagerTask\" Session~a", "activate \"StartCaseDiaryTask\" Session~b" }));
    EXPECT_EQ(created, std::vector<std::string> { "file manager Session~c" });
    EXPECT_EQ(failures, std::vector<hx::ErrorID> { hx::vorna_NotImplemented });
    EXPECT_EQ(reports, 1);
}

TEST_F(TaskListTest, EraseRemovesThatTaskOnlyAndClearKeepsTheLongLivedCreators)
{
    int reports = 0;
    int managers = 0;
    run([&] {
        // Both tasks have the same type, session and user, so only the object itself tells them
        // apart.
        SmartPtr<ListedTask> const first = add(Task::cFileManagerTask, "Session~a", "home/User~1");
        SmartPtr<ListedTask> const second = add(Task::cFileManagerTask, "Session~a", "home/User~1");
        list->eraseTask(first);
        // Erasing a task that is already gone does nothing; above all it must not take its twin.
        list->eraseTask(first);
        TaskList::Tasks const left = list->getTasks(Task::cFileManagerTask);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.front().get(), second.get());

        list->setCreateReportCreator([&](TaskList&, hx::io::Path const&, std::function<void()> const&) { ++reports; });
        list->setFileManagerTaskCreator([&](TaskList&, SessionIdentity const&) { ++managers; });
        // Aborts what is left and empties the list without waiting for the abort to be answered.
        // The journal gets one line, as the erased task is no longer reached. The file manager
        // creator is dropped, the report creator stays.
        list->clear();
        EXPECT_EQ(journal, std::vector<std::string> { "abort \"FileManagerTask\" home/User~1" });
        EXPECT_FALSE(list->hasTasksOf(Task::cFileManagerTask));
        // Proves the report creator is still in place. The empty callback is fine here because
        // this creator does not call it.
        list->createAndStartCreateReportTask(hx::io::Path("/tmp/log", true), {});
        // With its creator gone and no running task to activate, this call does nothing, so the
        // count of managers stays 0.
        list->createAndStartFileManagerTask(SessionIdentity("Session~a"));
    });
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(managers, 0);
}

} // namespace
