// The in-session page on a desktop, over a request the test describes. Commands, a line each,
// fields split at tabs:
//   open <name> <phone>    shows the page in a session with that supporter assigned; "shown"
//   lifesign <value>       the supporter's life sign becomes <value>; "lifesign <value>"
//   unread <count>         the chat view reports <count> unread postings; "unread <count>"
//   unwritable <error>     this computer's SFTP server could not write a file it needs, with
//                          <error> (0: it can again); "unwritable <error>"
// Writes "ready" once started; ends with its input.
#include "presentation/UI/InRemoteAccessView.h"

#include "screens/stage/StageMain.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "events/EventBus.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QVBoxLayout>

#include <iostream>
#include <memory>

namespace {

namespace dm = application::dm;

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

class StageSupporter : public dm::Supporter {
public:
    dm::LifeSignOfUser lifeSign() const override { return sign; }
    dm::LifeSignOfUser sign = dm::cLifeSignDialogsPossible;
};

class StageRequest : public dm::InquiryRdModelProjectionActive {
public:
    bool hasAssignedSupporter() const override { return bool(supporter); }
    SmartPtr<dm::Supporter> assignedSupporter() const override { return supporter; }
    bool isAssignedSupporter(SmartPtr<dm::Supporter> const& other) const override
    {
        return other && other == supporter;
    }
    SmartPtr<dm::Session> assignedSession() const override { return session; }
    SmartPtr<StageSupporter> supporter;
    SmartPtr<dm::Session> session;
};

// This computer, with the SFTP server's write error the test names.
class StageComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    hx::ErrorID fileTransferWriteError() const override { return writeError; }
    hx::ErrorID writeError = hx::NoError;
};

class InRemoteAccessViewStage {
public:
    InRemoteAccessViewStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        mFacade->localRepo()->creator().registerType<StageComputer>();
        mUser = new dm::LoggedOnUser();
        mUser->setServices(&mServices);
        mUser->setRepository(mFacade.get());
        mUser->setIdentity("me");
        mUser->setAddr("homeA/me");
        mUser->setSyncState(dm::DistributedDO_Base::cInSync);
        mUser->onCreationDone();
        mRequest = new StageRequest();
        say("ready");
    }
    ~InRemoteAccessViewStage()
    {
        if (mWindow && mPage)
            mPage->setParent(nullptr);
        mPage.reset();
        mWindow.reset();
        mRequest = nullptr;
        mUser->onShutdownBegin();
        mUser = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("open")) {
            mRequest->supporter = new StageSupporter();
            // No e-mail: the default picture, drawn without asking the network for an avatar.
            mRequest->supporter->set(words.value(1).toStdString(), "eva", "", words.value(2).toStdString(), 0);
            // In a session: the state strip shows.
            mRequest->session = new dm::SessionImpl();
            mPage = std::make_unique<InRemoteAccessView>(RoleViewModel::ofRequest(*mFacade, mUser, mRequest), mBus);
            // Inside a window, as in the main window: a top-level widget draws no opacity effect.
            mWindow = std::make_unique<QWidget>();
            mWindow->setWindowTitle(QStringLiteral("Sitzung"));
            auto* layout = new QVBoxLayout(mWindow.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(mPage.get());
            mWindow->show();
            say("shown");
        } else if (command == QLatin1String("lifesign") && mRequest->supporter) {
            mRequest->supporter->sign = dm::LifeSignOfUser(words.value(1).toUInt());
            mRequest->supporterChangedEvent()(mRequest->supporter);
            say("lifesign " + words.value(1).toStdString());
        } else if (command == QLatin1String("unread") && mPage) {
            mPage->reconnectAmountChanged(words.value(1).toInt());
            say("unread " + words.value(1).toStdString());
        } else if (command == QLatin1String("unwritable")) {
            auto const computer
                = hx::smart_ptr::static_pointer_cast<StageComputer>(mFacade->instance<dm::LocalComputer>());
            computer->writeError = hx::ErrorID(words.value(1).toInt());
            computer->notifyChange();
            say("unwritable " + words.value(1).toStdString());
        }
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    SmartPtr<dm::LoggedOnUser> mUser;
    SmartPtr<StageRequest> mRequest;
    std::unique_ptr<QWidget> mWindow;
    std::unique_ptr<InRemoteAccessView> mPage;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<InRemoteAccessViewStage>(argc, argv);
}
