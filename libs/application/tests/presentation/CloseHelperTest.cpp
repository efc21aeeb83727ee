// The close helper over a read model whose state the test sets: which confirmation it asks in
// each situation (compared with the confirmation itself), what "Nein" leaves untouched, and that
// a request it need not ask about closes its view at once.
#include "SettingsModel.h"
#include "ShownDialogs.h"

#include "presentation/UI/CloseClientHelper.h"
#include "presentation/UI/RequestSingleSessionClose.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "events/AppEventName.h"
#include "events/EventBusEndpoint.h"

#include <gtest/gtest.h>

namespace {

using application::test::answer;
using application::test::SettingsModelTest;
using application::test::shownDialog;
using application::test::shownText;

// This computer, with file transfers running when the test says so.
class TransferringComputer : public application::dm::LocalComputer {
public:
    SmartPtr<application::dm::Computer> computer() const override { return nullptr; }
    bool hasActiveFileTransfers() const override { return transfers; }
    bool transfers = false;
};

// A request in the state the test gives it; the rest as an active read model answers.
class ClosingReadModel : public application::dm::InquiryRdModelProjectionActive {
public:
    application::dm::InquiryIdentity identity() const override { return application::dm::InquiryIdentity("77"); }
    application::dm::ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
    bool isAssignedClient(SmartPtr<application::dm::LoggedOnUser> const&) const override { return client; }
    bool isWithActiveRemoteAccess() const override { return remoteAccess; }
    bool isFinished() const override { return finished; }
    bool isNew() const override { return false; }

    application::dm::ReasonOfInquiryCreation reason = application::dm::SupporterCreatedSupportCase;
    bool client = false;
    bool remoteAccess = false;
    bool finished = false;
};

using ShowConfirmation = void (*)(QWidget*, std::function<void()> const&);

class CloseHelperTest : public SettingsModelTest {
protected:
    CloseHelperTest()
    {
        repository().localRepo()->creator().registerType<TransferringComputer>();
        computer = hx::smart_ptr::static_pointer_cast<TransferringComputer>(
            repository().instance<application::dm::LocalComputer>());
    }
    ~CloseHelperTest() override
    {
        if (TVXbasicDialog* dialog = shownDialog())
            dialog->close();
        settle();
    }
    SmartPtr<CloseClientHelper> helperFor(SmartPtr<ClosingReadModel> const& request)
    {
        return SmartPtr<CloseClientHelper>(
            new CloseClientHelper(nullptr, repository(), serviceRepository(), bus, nullptr, request));
    }
    // The text the confirmation shows when shown alone.
    static QString textOf(ShowConfirmation show)
    {
        show(nullptr, {});
        settle();
        TVXbasicDialog* dialog = shownDialog();
        QString const text = dialog ? dialog->windowTitle() + shownText(dialog) : QString();
        if (dialog)
            answer(dialog, QStringLiteral("Nein"));
        settle();
        return text;
    }
    bool closeViewPosted() const { return listener.findNewestOf(application::CLOSE_VIEW_EVENT) != nullptr; }

    application::EventBus bus;
    application::EventBusEndpoint listener { bus, 20 };
    SmartPtr<TransferringComputer> computer;
};

TEST_F(CloseHelperTest, InRemoteAccessItAsksTheQuestionOfItsSituationAndNeinPostsNothing)
{
    using application::dm::ClientCreatedSupportCase;
    using application::dm::SessionForRemoteHostAccess;
    using application::dm::SupporterCreatedSupportCase;
    struct Case {
        char const* what;
        bool transfers;
        bool client;
        application::dm::ReasonOfInquiryCreation reason;
        ShowConfirmation expected;
    };
    Case const cases[] = {
        { "own case with transfers", true, true, ClientCreatedSupportCase,
            &RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers },
        { "for the remote host with transfers", true, false, SessionForRemoteHostAccess,
            &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers },
        { "another's case with transfers", true, true, SupporterCreatedSupportCase,
            &RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers },
        { "own case", false, true, ClientCreatedSupportCase,
            &RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase },
        { "for the remote host", false, true, SessionForRemoteHostAccess,
            &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule },
        { "not the client", false, false, ClientCreatedSupportCase,
            &RequestSingleSessionClose::createAndShowForSessionLeaveToSummary },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QString const expected = textOf(c.expected);
        ASSERT_FALSE(expected.isEmpty());
        computer->transfers = c.transfers;
        SmartPtr<ClosingReadModel> const request(new ClosingReadModel);
        request->remoteAccess = true;
        request->client = c.client;
        request->reason = c.reason;
        auto const helper = helperFor(request);
        helper->startClosing();
        settle();
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle() + shownText(dialog), expected);
        answer(dialog, QStringLiteral("Nein"));
        settle();
        EXPECT_EQ(shownDialog(), nullptr);
        EXPECT_FALSE(closeViewPosted());
    }
}

TEST_F(CloseHelperTest, OutsideRemoteAccessOnlyTheClientOfAnOpenRequestIsAsked)
{
    struct Case {
        char const* what;
        bool client;
        bool finished;
        bool asked;
    };
    Case const cases[] = {
        { "the client of an open request", true, false, true },
        { "a finished request", true, true, false },
        { "somebody else's request", false, false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QString const expected = textOf(&RequestSingleSessionClose::createAndShowForCloseInquiryByClient);
        SmartPtr<ClosingReadModel> const request(new ClosingReadModel);
        request->client = c.client;
        request->finished = c.finished;
        application::EventBusEndpoint watcher(bus, 20);
        auto const helper = helperFor(request);
        helper->startClosing();
        settle();
        TVXbasicDialog* dialog = shownDialog();
        EXPECT_EQ(dialog != nullptr, c.asked);
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->windowTitle() + shownText(dialog), expected);
            answer(dialog, QStringLiteral("Nein"));
            settle();
        }
        EXPECT_EQ(watcher.findNewestOf(application::CLOSE_VIEW_EVENT) != nullptr, !c.asked)
            << "closed at once when nobody is asked";
    }
}

TEST_F(CloseHelperTest, NoReadModelAsksAndPostsNothing)
{
    auto const helper = helperFor(nullptr);
    helper->startClosing();
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_FALSE(closeViewPosted());
}

TEST_F(CloseHelperTest, JaOnAQuestionClosesTheViewAndAGoneHelperAnswersNothing)
{
    for (bool const helperGone : { false, true }) {
        SCOPED_TRACE(helperGone ? "helper gone" : "helper alive");
        application::EventBusEndpoint watcher(bus, 20);
        SmartPtr<ClosingReadModel> const request(new ClosingReadModel);
        request->remoteAccess = true;
        auto helper = helperFor(request);
        helper->startClosing();
        settle();
        ASSERT_NE(shownDialog(), nullptr);
        if (helperGone)
            helper = nullptr;
        answer(shownDialog(), QStringLiteral("Ja"));
        settle();
        EXPECT_EQ(watcher.findNewestOf(application::CLOSE_VIEW_EVENT) != nullptr, !helperGone);
    }
}

} // namespace
