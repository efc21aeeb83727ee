// The close helper on the test user's desktop, as the trays and views start it: one command a line,
// its words separated by tabs:
//   close <remote access 0|1> <transfers 0|1> <client 0|1> <reason of creation> <finished 0|1>
// makes a request's read model in that state (with this computer's file transfers running or
// not), a helper over it without a parent and without a logged-on user, and starts the closing.
// Each view close that reaches the event bus is written as "closed view"; "ready" once it takes
// commands, "shown" after each. Ends at the end of its input.
#include "screens/stage/CloseViewSaying.h"
#include "screens/stage/StageMain.h"

#include "presentation/UI/CloseClientHelper.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "events/EventBus.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>
#include <QStringList>

#include <iostream>
#include <memory>
#include <string>

namespace {

namespace dm = application::dm;

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

class StageComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    bool hasActiveFileTransfers() const override { return transfers; }
    bool transfers = false;
};

class StageRequest : public dm::InquiryRdModelProjectionActive {
public:
    dm::InquiryIdentity identity() const override { return dm::InquiryIdentity("77"); }
    dm::ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
    bool isAssignedClient(SmartPtr<dm::LoggedOnUser> const&) const override { return client; }
    bool isWithActiveRemoteAccess() const override { return remoteAccess; }
    bool isFinished() const override { return finished; }
    bool isNew() const override { return false; }

    dm::ReasonOfInquiryCreation reason = dm::Unknown_Reason;
    bool client = false;
    bool remoteAccess = false;
    bool finished = false;
};

class CloseHelperStage {
public:
    CloseHelperStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        mFacade->localRepo()->creator().registerType<StageComputer>();
        mComputer = hx::smart_ptr::static_pointer_cast<StageComputer>(mFacade->instance<dm::LocalComputer>());
        say("ready");
    }
    ~CloseHelperStage()
    {
        mHelper = nullptr;
        mComputer = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        if (words.value(0) == QLatin1String("close") && words.size() == 6) {
            auto const flag = [&](int index) { return words.value(index) == QLatin1String("1"); };
            SmartPtr<StageRequest> const request(new StageRequest());
            request->remoteAccess = flag(1);
            mComputer->transfers = flag(2);
            request->client = flag(3);
            request->reason = dm::ReasonOfInquiryCreation(words.value(4).toInt());
            request->finished = flag(5);
            // A helper replaces the one before, whose question then answers nothing.
            mHelper = new CloseClientHelper(nullptr, *mFacade, mServices, mBus, nullptr, request);
            mHelper->startClosing();
        } else {
            say("unknown " + words.join(QLatin1Char(' ')).toStdString());
        }
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        say("shown");
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    CloseViewSaying mListener { mBus };
    SmartPtr<StageComputer> mComputer;
    SmartPtr<CloseClientHelper> mHelper;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<CloseHelperStage>(argc, argv);
}
