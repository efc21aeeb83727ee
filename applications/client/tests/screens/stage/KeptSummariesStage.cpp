// The summaries kept from earlier runs, shown at start on a desktop: the real keeper over settings
// that keep the summaries in memory, in the order they were kept, and the state in a machine of
// its own, entered on DONE_EVENT and left on DONE_EVENT for a probe.
// Commands, a line each, fields split at tabs:
//   keep <day>           keeps a summary of a request made on that day of March 2026; "kept"
//   order                writes "order" and each kept summary's heading, in the keeper's order
//   enter <privilege>    enters the state as a process of that start privilege
// Writes "left to start screen" when the machine leaves the state, "ready" once started; ends with
// its input.
#include "applet/ShowNotConfirmedInquiryAbstractsState.h"

#include "presentation/UI/SingleEndView.h"

#include "LocalSettings.h"
#include "StageMachine.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/UUID.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QDateTime>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace dm = application::dm;

// The settings' group of summaries, in memory, in the order they were kept.
class KeptSummarySettings : public application::test::LocalSettings {
public:
    dm::UUID saveInquiryAbstract(SmartPtr<dm::InquiryAbstractValue> const& abstract) override
    {
        dm::UUID const id;
        kept.emplace_back(id, abstract);
        return id;
    }
    SmartPtr<dm::InquiryAbstractValue> loadInquiryAbstract(dm::UUID const& id) override
    {
        auto const found = std::find_if(kept.begin(), kept.end(), [&](auto const& entry) { return entry.first == id; });
        return found != kept.end() ? found->second : dm::InquiryAbstractValue::createFromJson("");
    }
    void removeInquiryAbstract(dm::UUID const& id) override
    {
        kept.erase(
            std::remove_if(kept.begin(), kept.end(), [&](auto const& entry) { return entry.first == id; }), kept.end());
    }
    std::deque<dm::UUID> inquiryAbstracts() const override
    {
        std::deque<dm::UUID> ids;
        for (auto const& entry : kept)
            ids.push_back(entry.first);
        return ids;
    }
    std::vector<std::pair<dm::UUID, SmartPtr<dm::InquiryAbstractValue>>> kept;
};

dm::DateTime marchMoment(int day, char const* time)
{
    qint64 const ms = QDateTime::fromString(
        QStringLiteral("2026-03-%1 %2").arg(day, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(time)),
        QStringLiteral("yyyy-MM-dd hh:mm"))
                          .toMSecsSinceEpoch();
    return dm::DateTime(ms / 1000, uint32_t(ms % 1000));
}

class KeptSummariesStage {
public:
    KeptSummariesStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<KeptSummarySettings>();
        creator.registerType<dm::ProductRole>();
        creator.registerType<dm::KeepNotConfirmedInquiryAbstracts>();
        mKeeper = mFacade->instance<dm::KeepNotConfirmedInquiryAbstracts>();
        std::cout << "ready" << std::endl;
    }
    ~KeptSummariesStage()
    {
        mMachine.reset();
        mKeeper = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("keep")) {
            SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
            abstract->creationTime = marchMoment(words.value(1).toInt(), "09:15");
            abstract->lastAssignedSessionEndTime = marchMoment(words.value(1).toInt(), "10:20");
            mKeeper->add(abstract);
            std::cout << "kept" << std::endl;
        } else if (command == QLatin1String("order")) {
            std::cout << "order";
            for (dm::UUID const& id : mKeeper->abtracts())
                std::cout << '\t' << SingleEndView::informationText(*mKeeper->find(id)).toStdString();
            std::cout << std::endl;
        } else if (command == QLatin1String("enter")) {
            mFacade->instance<dm::ProductRole>()->set(tavolux::PrivilegeOfProcess(words.value(1).toInt()));
            mMachine = std::make_unique<StageMachine>();
            auto* state = ShowNotConfirmedInquiryAbstractsState::createAndAddTo(mMachine->machine(), *mFacade);
            StageMachine::row<application::DONE_EVENT>(mMachine->outside(), *state);
            mMachine->leavesOn<application::DONE_EVENT>(*state, "start screen");
            mMachine->start();
            mMachine->post(application::AppEvent<application::DONE_EVENT>::create());
        }
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> mKeeper;
    std::unique_ptr<StageMachine> mMachine;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<KeptSummariesStage>(argc, argv);
}
