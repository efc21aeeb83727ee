// The banner of current events over the settings dialogs' model: the page each application event
// asks for, the connection page that wins while the connection is not online or has an error, the
// hide timer that keeps it 5000 ms after the connection is back, and the welcome page of a fresh
// banner.
#include "TrayModel.h"

#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/RoleViewModel.h"

#include "ApplicationLibrary.h"
#include "domainmodel/ProductRole.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBusEndpoint.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::SettingsModelTest;
using client::test::WithApplication;
using Page = CurrentEventsView::Page;

// Drives one banner through its two inputs, events posted on the bus and changes of the desired
// connection, and reads back the page in front, the page asked for and the hide timer. The fixture
// owns the bus, an endpoint that posts on it and the banner, which is set up over the base
// fixture's repository. Each step is followed by settle() before a test looks at the result. Most
// tests call onHideTimer() by hand instead of waiting; one lets the real timer run.
class CurrentEventsViewTest : public WithApplication, public SettingsModelTest {
protected:
    // The application is initialised before the first widget is made. The members exist by the
    // time the body runs, so the bus can be handed to setup() here.
    CurrentEventsViewTest()
    {
        application::InitializeApplication();
        banner = std::make_unique<CurrentEventsView>(nullptr);
        banner->setup(RoleViewModel::ofConnection(repository()), bus);
    }
    // The banner goes first, while bus, poster and repository still exist, and settle() then runs
    // with them still in place.
    ~CurrentEventsViewTest() override
    {
        banner.reset();
        settle();
    }

    // The page in front. While the connection page is up it differs from the page the last event
    // asked for.
    int shown() const { return banner->form()->stackedWidget->currentIndex(); }
    void post(application::AppEventPtr const& event)
    {
        poster.post2EventBus(event);
        settle();
    }
    // Online without error, and the hide timer run out.
    void onlineAndSettled()
    {
        connectionBecomes(dm::ONLINE, hx::NoError);
        // The timeout handler is called directly, which saves the five seconds. Without a timer
        // there is no countdown to end, so the handler is left out.
        if (banner->hideTimer() != nullptr)
            banner->onHideTimer();
        settle();
    }

    // Declared before the poster, which takes it in its constructor; members are destroyed in
    // reverse, so the bus outlives both poster and banner.
    application::EventBus bus;
    application::EventBusEndpoint poster { bus, 20 };
    std::unique_ptr<CurrentEventsView> banner;
};

// Each role's banner greets with that role's name.
TEST_F(CurrentEventsViewTest, TheWelcomeNamesTheRunningRole)
{
    // The undefined role is expected to greet with the guest's text.
    struct Role {
        vorna::COMPONENT_ROLE role;
        char const* welcome;
    } const roles[] = {
        { vorna::remoteHost, "Willkommen im Rezevi-Zara" },
        { vorna::guest, "Willkommen im Riduve-Rozav" },
        { vorna::roleUndefined, "Willkommen im Riduve-Rozav" },
    };
    for (Role const& r : roles) {
        SCOPED_TRACE(int(r.role));
        // Set before the new banner's setup(), so that its view model meets the role from the
        // start. The fixture's own banner was set up earlier and is not looked at here.
        repository().instance<dm::ProductRole>()->set(r.role);
        auto const ours = std::make_unique<CurrentEventsView>(nullptr);
        ours->setup(RoleViewModel::ofConnection(repository()), bus);
        EXPECT_EQ(ours->form()->labelWelcomeText->text().toStdString(), r.welcome);
    }
}

TEST_F(CurrentEventsViewTest, AFreshBannerShowsTheWelcomePageWithItsTexts)
{
    EXPECT_EQ(shown(), int(CurrentEventsView::welcomePage)) << "not the form's page 2";
    EXPECT_EQ(banner->requestedPage(), int(CurrentEventsView::welcomePage));
    Ui_CurrentEventsView const& form = *banner->form();
    // Seven pages with a text label, listed below, and the connection page, which is checked on
    // its own at index 1.
    EXPECT_EQ(form.stackedWidget->count(), 8);
    struct Text {
        QLabel* label;
        char const* text;
        QWidget* page;
    };
    Text const texts[] = {
        { form.labelWelcomeText, "Willkommen im Riduve-Rozav", form.pageWelcome },
        { form.labelInputSupportCase, "Ihre Support-Anfrage", form.pageSupportCaseInput },
        { form.labelInRemoteAccess, "Ihre Fernwartung", form.pageInRemoteAccess },
        { form.labelInChat, "Chat", form.pageInChat },
        { form.labelWaiting, "Warten auf Supporter", form.pageWaiting },
        { form.labelStateText, "Ihr Supporter hat die Verbindung verloren.", form.pageSupporterDisconnected },
        { form.labelSwitchVersion, "Versionswechsel", form.pageSwitchVersion },
    };
    for (Text const& t : texts) {
        EXPECT_EQ(t.label->text(), QString::fromUtf8(t.text));
        EXPECT_EQ(t.label->font().pixelSize(), 14) << t.text;
        // Ties each label to its page, so a right text on the wrong page fails too.
        EXPECT_TRUE(t.page->isAncestorOf(t.label)) << t.text;
    }
    EXPECT_EQ(form.stackedWidget->widget(1), form.pageConnectionView);
    EXPECT_TRUE(form.pageConnectionView->isAncestorOf(form.widgetConnectionState));
    // 42 high at least; a connection error of four lines makes it higher.
    EXPECT_EQ(banner->minimumHeight(), 42);
}

TEST_F(CurrentEventsViewTest, EachEventAsksForItsPageAndOthersChangeNothing)
{
    // Needed first: with the connection page in front, shown() would not follow the events.
    onlineAndSettled();
    struct Case {
        application::AppEventPtr event;
        Page page;
    };
    // The order of the rows matters, since one banner runs through them all. The support case page
    // comes first so that the welcome row after it is a real change from the starting page. The
    // last three rows expect the page that the supporter-disconnect row before them brought up.
    Case const cases[] = {
        { application::AppEvent<application::ENTER_SHOW_INPUT_SUPPORT_REQUEST>::create(),
            CurrentEventsView::supportCaseInputPage },
        { application::AppEvent<application::ENTER_SHOW_START_REMOTE_SUPPORT>::create(),
            CurrentEventsView::welcomePage },
        { application::AppEvent<application::SWITCH_PRODUCT_GENERATION>::create(),
            CurrentEventsView::switchVersionPage },
        { application::AppEvent<application::ENTER_SHOW_START_REQUEST_SUPPORT>::create(),
            CurrentEventsView::welcomePage },
        { application::AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create(), CurrentEventsView::waitingPage },
        { application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create(),
            CurrentEventsView::inRemoteAccessPage },
        { application::AppEvent<application::ENTER_SHOW_CHAT>::create(), CurrentEventsView::inChatPage },
        { application::AppEvent<application::ENTER_SHOW_SUPPORTER_DISCONNECT>::create(),
            CurrentEventsView::supporterDisconnectedPage },
        { application::AppEvent<application::CONNECTION_ERROR>::create(),
            CurrentEventsView::supporterDisconnectedPage },
        { application::AppEvent<application::DONE_EVENT>::create(), CurrentEventsView::supporterDisconnectedPage },
        { application::AppEvent<application::ENTER_SHOW_SUPPORTCENTER_VIEW>::create(),
            CurrentEventsView::supporterDisconnectedPage },
    };
    for (Case const& c : cases) {
        post(c.event);
        EXPECT_EQ(shown(), int(c.page)) << c.event->type();
        EXPECT_EQ(banner->requestedPage(), int(c.page)) << c.event->type();
    }
}

TEST_F(CurrentEventsViewTest, TheConnectionPageWinsAndTheRequestedPageFollowsAfterTheHideTimer)
{
    struct Trouble {
        dm::CurrentOnlineState state;
        hx::ErrorID error;
    };
    // Either condition is enough for the connection page: three rows are not online, two of them
    // without any error, and the last is online but has an error.
    for (Trouble const& trouble : { Trouble { dm::OFFLINE, hx::NoError }, Trouble { dm::CONNECTING, hx::NoError },
             Trouble { dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials },
             Trouble { dm::ONLINE, hx::sl_ServerOverload } }) {
        // Every round starts from a working connection with no countdown left from the round
        // before.
        onlineAndSettled();
        // The waiting page is asked for before the trouble and the remote access page during it.
        // The round ends on the later one, so the request made behind the connection page has
        // replaced the earlier one.
        post(application::AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create());
        connectionBecomes(trouble.state, trouble.error);
        EXPECT_EQ(shown(), int(CurrentEventsView::connectionPage)) << trouble.state << " " << trouble.error;
        // No countdown runs while the trouble lasts; it starts with the return to online without
        // error.
        EXPECT_EQ(banner->hideTimer(), nullptr);
        post(application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
        EXPECT_EQ(shown(), int(CurrentEventsView::connectionPage)) << "an event only notes its page";

        connectionBecomes(dm::ONLINE, hx::NoError);
        QTimer* const timer = banner->hideTimer();
        // An assertion, not an expectation, because the timer is dereferenced next.
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 5000);
        // Being back online does not switch the page yet; only the timeout does.
        EXPECT_EQ(shown(), int(CurrentEventsView::connectionPage));
        banner->onHideTimer();
        settle();
        EXPECT_EQ(shown(), int(CurrentEventsView::inRemoteAccessPage));
        EXPECT_EQ(banner->hideTimer(), nullptr);
    }
}

TEST_F(CurrentEventsViewTest, ARunningHideTimerIsNotRestartedAndADropDiscardsIt)
{
    connectionBecomes(dm::OFFLINE, hx::sl_NotConnectedToInternet);
    connectionBecomes(dm::ONLINE, hx::NoError);
    // A QPointer becomes null when its object is deleted, which lets the test tell a deleted timer
    // from one the banner has merely let go of.
    QPointer<QTimer> const first = banner->hideTimer();
    ASSERT_FALSE(first.isNull());
    // Two notices follow while the connection stays online without error, one by direct call and
    // one through the model. Both must leave the same timer object in place.
    banner->onCurrentConnectionChanged();
    repository().instance<dm::DesiredConnection>()->notifyChange();
    settle();
    EXPECT_EQ(banner->hideTimer(), first.data()) << "a running timer is left alone";

    // A drop during the countdown. A timer left over from before would otherwise hide the
    // connection page in the middle of the new trouble.
    connectionBecomes(dm::CONNECTING, hx::NoError);
    EXPECT_EQ(banner->hideTimer(), nullptr);
    EXPECT_TRUE(first.isNull()) << "the discarded timer is gone, so no timeout follows";
    EXPECT_EQ(shown(), int(CurrentEventsView::connectionPage));

    // A change while online after the timer ran out starts a new one.
    onlineAndSettled();
    // No event was posted in this test, so the page behind the connection page is still the
    // welcome page.
    EXPECT_EQ(shown(), int(CurrentEventsView::welcomePage));
    banner->onCurrentConnectionChanged();
    EXPECT_NE(banner->hideTimer(), nullptr);
}

TEST_F(CurrentEventsViewTest, TheConnectionPageStaysFiveSecondsOnTheClock)
{
    connectionBecomes(dm::OFFLINE, hx::sl_NotConnectedToInternet);
    post(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
    QElapsedTimer clock;
    // Started before the connection comes back, so the measured time covers the timer's whole run.
    clock.start();
    connectionBecomes(dm::ONLINE, hx::NoError);
    // Nobody calls onHideTimer() here; settle() has to let the real timer fire. The limit of 10000
    // ms ends the loop if the page never changes, and the page check below then fails.
    while (shown() == int(CurrentEventsView::connectionPage) && clock.elapsed() < 10000)
        settle();
    EXPECT_GE(clock.elapsed(), 5000);
    EXPECT_EQ(shown(), int(CurrentEventsView::inChatPage));
}

TEST_F(CurrentEventsViewTest, ClosingTheViewPostsDone)
{
    banner->onCloseView();
    settle();
    // The poster did not send this event itself, so finding it there shows that it travelled over
    // the bus.
    EXPECT_NE(poster.findNewestOf(application::DONE_EVENT), nullptr);
}

} // namespace
