// The summaries kept from earlier runs, shown at start over the real settings and keeper: one
// window per summary in the keeper's order while the machine goes on at once, none for a run
// without a person, and closing a window confirms exactly its summary.
#include "StateHarness.h"

#include "applet/ShowNotConfirmedInquiryAbstractsState.h"

#include "TrayModel.h"
#include "presentation/SettingsModel.h"

#include "presentation/UI/SingleEndView.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/UUID.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"

#include <QEvent>
#include <QLabel>
#include <QObject>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using client::test::ProbeState;
using client::test::StateHarness;

// The summary windows in the order they were first shown.
class ShownSummaryWindows : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* window = dynamic_cast<SingleEndView*>(watched))
                shown.push_back(window);
        return false;
    }
    std::vector<SingleEndView*> shown;
};

class ShowNotConfirmedInquiryAbstractsStateTest : public client::test::WithApplication,
                                                  public application::test::SettingsModelTest {
protected:
    ShowNotConfirmedInquiryAbstractsStateTest()
    {
        mOldProgramFolder = hx::io::Path::mApplicationDirectory;
        std::filesystem::create_directories(mTemp.path() / "app");
        hx::io::Path::mApplicationDirectory = (mTemp.path() / "app").string() + "/";
        repository().localRepo()->creator().registerType<dm::KeepNotConfirmedInquiryAbstracts>();
        keeper = repository().instance<dm::KeepNotConfirmedInquiryAbstracts>();
        QApplication::instance()->installEventFilter(&windows);
    }
    ~ShowNotConfirmedInquiryAbstractsStateTest() override
    {
        QApplication::instance()->removeEventFilter(&windows);
        harness.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<SingleEndView*>(widget) != nullptr)
                widget->close();
        settle();
        keeper = nullptr;
        hx::io::Path::mApplicationDirectory = mOldProgramFolder;
    }

    // A summary told apart by the day its request was made.
    dm::UUID keep(int day)
    {
        SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
        abstract->creationTime = dm::DateTime(1394179000 + day * 86400, 0);
        abstract->lastAssignedSessionEndTime = dm::DateTime(1394189000 + day * 86400, 0);
        return keeper->add(abstract);
    }
    // Enters the state from a probe with the start privilege given; it leaves on DONE_EVENT.
    void enter(tavolux::PrivilegeOfProcess privilege)
    {
        repository().instance<dm::ProductRole>()->set(privilege);
        harness = std::make_unique<StateHarness>();
        state = ShowNotConfirmedInquiryAbstractsState::createAndAddTo(harness->machine(), repository());
        harness->enteredBy<DONE_EVENT>(*state);
        done = harness->leavesOn<DONE_EVENT>(*state, "start screen");
        harness->start();
        harness->post(AppEvent<DONE_EVENT>::create());
    }
    static QString informationShown(SingleEndView* window)
    {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Zusammenfassung vom")))
                return label->text();
        return {};
    }
    std::vector<SingleEndView*> openWindows() const
    {
        std::vector<SingleEndView*> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<SingleEndView*>(widget); window != nullptr && window->isVisible())
                open.push_back(window);
        return open;
    }

    hx::test::ScopedEnv mConfigHome { "XDG_CONFIG_HOME", (mTemp.path() / "config").c_str() };
    std::string mOldProgramFolder;
    SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> keeper;
    ShownSummaryWindows windows;
    std::unique_ptr<StateHarness> harness;
    ShowNotConfirmedInquiryAbstractsState* state = nullptr;
    ProbeState* done = nullptr;
};

TEST_F(ShowNotConfirmedInquiryAbstractsStateTest, EachKeptSummaryOpensAWindowInTheKeepersOrderAndTheMachineGoesOn)
{
    keep(1);
    keep(2);
    keep(3);
    std::deque<dm::UUID> const order = keeper->abtracts();
    ASSERT_EQ(order.size(), 3u);

    enter(tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_TRUE(harness->in(*done)) << "the windows do not hold the machine back";
    EXPECT_EQ(harness->count(DONE_EVENT), 2) << "the entering one and the state's own";
    ASSERT_EQ(windows.shown.size(), 3u);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(informationShown(windows.shown[i]), SingleEndView::informationText(*keeper->find(order[i])))
            << "window " << i;
    }
    EXPECT_EQ(openWindows().size(), 3u);

    // Closing the second confirms only its summary; the window goes.
    windows.shown[1]->close();
    settle();
    EXPECT_EQ(keeper->abtracts(), (std::deque<dm::UUID> { order[0], order[2] }));
    EXPECT_EQ(openWindows().size(), 2u);
}

TEST_F(ShowNotConfirmedInquiryAbstractsStateTest, NoWindowWithoutKeptSummariesOrWithoutAPerson)
{
    struct Row {
        char const* what;
        int kept;
        tavolux::PrivilegeOfProcess privilege;
    };
    Row const rows[] = {
        { "nothing kept", 0, tavolux::STARTED_BY_USER_AS_INTERACTIVE },
        { "the remote host without a session", 2, tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE },
        { "the root service", 2, tavolux::STARTED_AS_SERVICE },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        for (int day = 0; day < row.kept; ++day)
            keep(day);
        enter(row.privilege);
        EXPECT_TRUE(harness->in(*done));
        EXPECT_EQ(harness->count(DONE_EVENT), 2);
        EXPECT_TRUE(windows.shown.empty());
        EXPECT_EQ(keeper->abtracts().size(), size_t(row.kept)) << "nothing confirmed";
        harness.reset();
        for (dm::UUID const& id : keeper->abtracts())
            keeper->confirmAbstract(id);
    }
}

TEST_F(ShowNotConfirmedInquiryAbstractsStateTest, ASecondEntryShowsWhatIsStillKeptAndTheExitEndsTheHistory)
{
    keep(1);
    enter(tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
    ASSERT_EQ(windows.shown.size(), 1u);
    uint32_t const kept = state->eventHistorySize();
    harness->post(AppEvent<UI_RESTORE>::create());
    EXPECT_EQ(state->eventHistorySize(), kept) << "the state's bus connection ends with its exit";

    harness->row<DONE_EVENT>(*done, *state);
    harness->post(AppEvent<DONE_EVENT>::create());
    EXPECT_EQ(state->stateEntered(), 2);
    EXPECT_EQ(windows.shown.size(), 2u) << "the unconfirmed summary once more";
    EXPECT_TRUE(harness->in(*done));
}

} // namespace
