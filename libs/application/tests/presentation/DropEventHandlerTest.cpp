// Files dropped during a session: which drags are taken, what one drop sends to the supporter's
// user object (the SFTP paths in drag order, a folder without its trailing "/", empty paths where
// the server shows none) and when nothing is sent.
#include "../FakeRpcService.h"
#include "hx_test/LayerTimerRelease.h"

#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "ftp/SFTP_ServerService.h"
#include "presentation/UI/DropEventHandler.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace drop_event_handler_test {

namespace dm = application::dm;
using application::test::FakeRpcService;

// Shows the folder "/srv/share" as "/share", nothing else.
class SharedFolderSftp : public service::SFTP_ServerService {
public:
    sl::Url sftpServerUrl() const override { return {}; }
    std::string fingerPrint() const override { return {}; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    std::string convertLocalInFTPPath(std::string const& localPath) const override
    {
        std::string const root = "/srv/share";
        if (localPath.compare(0, root.size(), root) != 0)
            return {};
        return "/share" + localPath.substr(root.size());
    }
    PathSignal& downloadSignal() override { return mDownload; }
    PathSignal& uploadSignal() override { return mUpload; }
    FinishedSignal& fileTransferFinishedSignal() override { return mFinished; }

private:
    PathSignal mDownload;
    PathSignal mUpload;
    FinishedSignal mFinished;
};

// A session whose open-and-in-sync answer the test sets.
class SettableSession : public dm::SessionImpl {
public:
    bool isOpenAndInSync() const override { return open; }
    bool open = true;
};

// A read model whose remote access, session and supporter the test sets.
class SessionReadModel : public dm::InquiryRdModelProjectionActive {
public:
    bool isWithActiveRemoteAccess() const override { return active; }
    SmartPtr<dm::Session> assignedSession() const override { return session; }
    SmartPtr<dm::Supporter> assignedSupporter() const override { return supporter; }
    dm::SessionIdentity assignedSessionIdentity() const override { return dm::SessionIdentity("homeB/Session~5"); }

    bool active = true;
    SmartPtr<SettableSession> session;
    SmartPtr<dm::Supporter> supporter;
};

class DropOnSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
        mServices = std::make_unique<::service::ServiceRepository>();
        mRpc = new FakeRpcService("homeA");
        mServices->registerType(FakeRpcService::cServiceName, mRpc);
        mServices->registerType(service::SFTP_ServerService::cServiceName, new SharedFolderSftp());
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));

        mSupporter = new dm::Supporter();
        mSupporter->setServices(mServices.get());
        mSupporter->setRepository(mFacade.get());
        mSupporter->setForeignCopy(true);
        mSupporter->setAddr("homeB/Supporter~3");
        mSupporter->setSyncState(dm::DistributedDO_Base::cInSync);
        mSupporter->onCreationDone();
        mUser = new dm::LoggedOnUser();
        mUser->setServices(mServices.get());
        mUser->setRepository(mFacade.get());
        mUser->setIdentity("LoggedOnUser~1");
        mUser->setSyncState(dm::DistributedDO_Base::cInSync);
        mUser->onCreationDone();
        mReadModel = new SessionReadModel();
        mReadModel->session = new SettableSession();
        mReadModel->supporter = mSupporter;
        mHandler = std::make_unique<DropEventHandler>(mFacade.get(), mReadModel, mUser);
    }
    void TearDown() override
    {
        settle();
        mHandler.reset();
        mReadModel = nullptr;
        mSupporter->onShutdownBegin();
        mSupporter = nullptr;
        mUser->onShutdownBegin();
        mUser = nullptr;
        mFacade.reset();
        mRpc = nullptr;
        mServices.reset();
        settle();
        mLoop->EndForAssignedThread();
        delete mLoop;
    }
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Whether a drag of this data would be taken.
    bool dragTaken(QMimeData const& data)
    {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        mHandler->dragEnterEvent(&event);
        return event.isAccepted();
    }
    void drop(QMimeData const& data)
    {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        mHandler->dropEvent(&event);
        settle();
    }
    static QMimeData* files(std::vector<QUrl> const& urls)
    {
        auto* data = new QMimeData();
        data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
        return data;
    }
    // The calls to the supporter's "downloadFrom", each as its argument list.
    std::vector<nlohmann::json> downloads() const
    {
        std::vector<nlohmann::json> found;
        for (FakeRpcService::Call const& call : mRpc->calls)
            if (call.addr == "homeB/Supporter~3::downloadFrom")
                found.push_back(nlohmann::json::parse(call.params));
        return found;
    }

    hx::MessageLoop* mLoop = nullptr;
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<FakeRpcService> mRpc;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<dm::Supporter> mSupporter;
    SmartPtr<dm::LoggedOnUser> mUser;
    SmartPtr<SessionReadModel> mReadModel;
    std::unique_ptr<DropEventHandler> mHandler;
};

TEST_F(DropOnSession, FilesGoToTheSupporterInOneCallWithTheirServedPathsInDragOrder)
{
    std::unique_ptr<QMimeData> const data(files({ QUrl::fromLocalFile("/srv/share/b.txt"),
        QUrl::fromLocalFile("/srv/share/a.txt"), QUrl::fromLocalFile("/srv/share/folder/"),
        QUrl::fromLocalFile("/home/elsewhere.txt"), QUrl("https://example.org/page") }));
    EXPECT_TRUE(dragTaken(*data));
    drop(*data);
    auto const sent = downloads();
    ASSERT_EQ(sent.size(), 1u);
    // Identities travel as one-element lists.
    nlohmann::json const expected = { { "homeA/LoggedOnUser~1" }, { "homeB/Session~5" },
        { "/share/b.txt", "/share/a.txt", "/share/folder", "", "" } };
    EXPECT_EQ(sent[0], expected);
}

TEST_F(DropOnSession, AnEmptyUrlListStillSendsOneCall)
{
    std::unique_ptr<QMimeData> const data(files({}));
    data->setData("text/uri-list", QByteArray());
    drop(*data);
    auto const sent = downloads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(2), nlohmann::json::array());
}

TEST_F(DropOnSession, PlainTextIsRefusedEvenDuringTheSession)
{
    QMimeData text;
    text.setText("/srv/share/a.txt");
    EXPECT_FALSE(dragTaken(text));
}

struct Refusal {
    char const* name;
    bool active;
    bool open;
    bool supporter;
    bool dragTaken;
};

Refusal const cRefusals[] = {
    { "no remote access", false, true, true, false },
    { "session closing", true, false, true, false },
    { "no supporter assigned", true, true, false, true },
};

TEST_F(DropOnSession, NothingIsSentWithoutAnOpenSessionOrASupporter)
{
    for (Refusal const& row : cRefusals) {
        SCOPED_TRACE(row.name);
        mReadModel->active = row.active;
        mReadModel->session->open = row.open;
        mReadModel->supporter = row.supporter ? mSupporter : nullptr;
        std::unique_ptr<QMimeData> const data(files({ QUrl::fromLocalFile("/srv/share/a.txt") }));
        EXPECT_EQ(dragTaken(*data), row.dragTaken);
        drop(*data);
        EXPECT_TRUE(downloads().empty());
    }
}

} // namespace drop_event_handler_test
