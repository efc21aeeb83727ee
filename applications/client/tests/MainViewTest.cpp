// The main window: its form and default header colours, the one view it shows at a time, closing
// with and without a view, the events that dim, restore, resize and hide it, the settings of the
// running role, the support question, refused for a requester that is no supporter, and which
// changes look the company account up again and hook the question.
#include "TrayModel.h"

#include "presentation/UI/AskForAccess.h"
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/MainViewForm.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsRH.h"

#include "presentation/ShownDialogs.h"

#include "ApplicationLibrary.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/user/Supporter.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::FacadeWithCopies;
using application::test::SettingsModelTest;
using client::test::TrayComputer;
using client::test::TrayMembership;
using client::test::WithApplication;

// Builds a real main window over a test repository. Tests reach it in two ways, by posting to its
// bus or by changing the computer, membership or connection it watches, and each way needs
// settle() before the result can be read.
class MainViewTest : public WithApplication, public SettingsModelTest {
protected:
    MainViewTest()
        : SettingsModelTest(vorna::guest)
    {
        application::InitializeApplication();
        // Types are registered before their first instance is asked for. The static cast below
        // checks nothing: it is right just because the repository now makes a TrayComputer where a
        // LocalComputer is wanted.
        repository().localRepo()->creator().registerType<TrayComputer>();
        repository().localRepo()->creator().registerType<dm::ProductVersion>();
        computer = hx::smart_ptr::static_pointer_cast<TrayComputer>(repository().instance<dm::LocalComputer>());
        // Set before the window is built, so that the window finds a membership when it first
        // looks. This one is given no request here.
        computer->membership = new TrayMembership();
        window = std::make_unique<MainView>(repository(), bus, nullptr);
        settle();
    }
    ~MainViewTest() override
    {
        // The window goes before the computer it watches is given up, and settle() runs what its
        // end left in the queue.
        window.reset();
        settle();
        computer = nullptr;
    }

    // Posts from an endpoint of the test's own and lets the queue run, so the window has handled
    // the event when this returns.
    void post(application::AppEventPtr const& event)
    {
        poster.post2EventBus(event);
        settle();
    }
    QStackedWidget* content() const { return window->form()->MainStackedWidget; }

    // The endpoint and the window are built with this bus, so it is declared before both and
    // destroyed after them.
    application::EventBus bus;
    application::EventBusEndpoint poster { bus, 20 };
    SmartPtr<TrayComputer> computer;
    std::unique_ptr<MainView> window;
};

TEST_F(MainViewTest, TheFormHasItsTextsSizeAndDefaultColours)
{
    Ui_MainView const& form = *window->form();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("tavolux 15.0 Riduve-Rozav"));
    // Minimum and maximum are equal, so the person cannot resize the window.
    EXPECT_EQ(window->minimumSize(), QSize(340, 580));
    EXPECT_EQ(window->maximumSize(), QSize(340, 580));
    EXPECT_EQ(form.pushButtonHelp->text(), QStringLiteral("Hilfe"));
    EXPECT_EQ(form.pushButtonHelp->toolTip(), QStringLiteral("Öffnet die Hilfe im Browser"));
    EXPECT_EQ(form.pushButtonSettings->toolTip(), QStringLiteral("Öffnet das Einstellungsmenü"));
    EXPECT_EQ(form.labelProductName->text(), QStringLiteral("tavolux Support 15.0"));
    // Compared with the repository's version, not with a fixed text, so a new build number needs
    // no change here.
    EXPECT_EQ(
        form.labelVersion->text().toStdString(), repository().instanceOfProductVersion()->fullVersion().asString());
    // The version the footer and the about box show is one of the release the title names.
    QRegularExpressionMatch const release
        = QRegularExpression(QStringLiteral("^tavolux (\\d+\\.\\d+) ")).match(window->windowTitle());
    // Stops here if the title has no release number: the captured text would be empty and the next
    // check would look for a mere dot.
    ASSERT_TRUE(release.hasMatch());
    // The title's "15.0" asks for a footer that starts with "15.0.". The added dot keeps a version
    // such as 15.01 from passing as 15.0.
    EXPECT_TRUE(form.labelVersion->text().startsWith(release.captured(1) + QLatin1Char('.')))
        << form.labelVersion->text().toStdString();
    // A stacked widget without pages has the index -1.
    EXPECT_EQ(content()->currentIndex(), -1) << "empty at start";
    EXPECT_TRUE(form.labelCompanyName->text().isEmpty()) << "the word mark stands without a company";
    EXPECT_EQ(form.labelCompanyName->pixmap().size(), QSize(177, 52)) << "the word mark as high as the header";
    // Without a company account the header and footer take the default colours.
    for (QWidget* frame : { static_cast<QWidget*>(form.HeaderFrame), static_cast<QWidget*>(form.FooterFrame) })
        EXPECT_TRUE(frame->styleSheet().contains(QStringLiteral("background-color:#393a42;")))
            << frame->styleSheet().toStdString();
    // The colour may stand in two places: as the first property inside a rule with braces, or at
    // the very start of a style sheet without a selector. Either counts.
    for (QWidget* text : { static_cast<QWidget*>(form.labelCompanyName), static_cast<QWidget*>(form.pushButtonHelp),
             static_cast<QWidget*>(form.labelVersion), static_cast<QWidget*>(form.labelProductName) })
        EXPECT_TRUE(text->styleSheet().contains(QStringLiteral("{\ncolor:#eaeaea;"))
            || text->styleSheet().startsWith(QStringLiteral("color:#eaeaea;")))
            << text->objectName().toStdString() << ": " << text->styleSheet().toStdString();
    // The button's hover rule must survive when the default text colour is written into the same
    // style sheet.
    EXPECT_TRUE(form.pushButtonHelp->styleSheet().contains(QStringLiteral("color: rgb(240,170,0)")))
        << "the hover colour stays";
    EXPECT_EQ(form.widgetCurrentEvents->form()->stackedWidget->currentIndex(), int(CurrentEventsView::connectionPage))
        << "the banner is set up and follows the offline connection";
}

TEST_F(MainViewTest, OneViewAtATimeAndTheOldOneIsNotDeleted)
{
    // The labels belong to the test. As locals they die before the fixture's window, so the stack
    // can no longer delete them as its children.
    auto first = std::make_unique<QLabel>(QStringLiteral("erste"));
    auto second = std::make_unique<QLabel>(QStringLiteral("zweite"));
    window->addContentWidget(first.get());
    EXPECT_EQ(content()->currentWidget(), first.get());
    window->addContentWidget(second.get());
    EXPECT_EQ(content()->currentWidget(), second.get());
    // The first view has left the stack, not just gone behind the second. Reading its text
    // afterwards works because taking it out did not delete it.
    EXPECT_EQ(content()->count(), 1);
    EXPECT_EQ(content()->indexOf(first.get()), -1);
    EXPECT_EQ(first->text(), QStringLiteral("erste")) << "its maker still owns it";
    window->hideSettingsButton();
    EXPECT_TRUE(window->form()->pushButtonSettings->isHidden());
    EXPECT_TRUE(window->form()->lineBeforeSettings->isHidden());
    content()->removeWidget(second.get());
}

TEST_F(MainViewTest, ClosingClosesTheShownViewOrElseTheWindowAndStoresTheGeometryFirst)
{
    window->show();
    auto view = std::make_unique<QLabel>(QStringLiteral("Ansicht"));
    window->addContentWidget(view.get());
    // Made visible by hand, so that a hidden view further down can be put down to the closing.
    view->show();
    // No geometry is stored yet, so the one found after close() was written by it, although the
    // window itself stayed open.
    EXPECT_FALSE(settings->hasGeometry(MainView::cGeometryKey));
    window->close();
    settle();
    EXPECT_TRUE(settings->hasGeometry(MainView::cGeometryKey));
    EXPECT_TRUE(window->isVisible()) << "the view decides";
    EXPECT_TRUE(view->isHidden()) << "the view was closed";

    // With the stack empty there is no view left to take the request, and the second close()
    // reaches the window.
    content()->removeWidget(view.get());
    window->close();
    settle();
    EXPECT_FALSE(window->isVisible());
    // The result tells whether hide() changed anything; here the window was hidden before.
    EXPECT_FALSE(window->hide()) << "hidden already";
}

TEST_F(MainViewTest, ConnectionEventsDimAndRestoreTheContent)
{
    post(application::AppEvent<application::CONNECTION_ERROR>::create());
    EXPECT_FALSE(content()->isEnabled());
    auto const* dimmed = qobject_cast<QGraphicsOpacityEffect*>(content()->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.6);
    // A second error while already dimmed. Errors are not counted: one success enables the content
    // again and removes the effect, however many errors came before.
    post(application::AppEvent<application::CONNECTION_ERROR>::create());
    post(application::AppEvent<application::CONNECTION_SUCCESS>::create());
    EXPECT_TRUE(content()->isEnabled());
    EXPECT_EQ(content()->graphicsEffect(), nullptr);
}

// A connection error of four lines shows whole: the banner grows for it, the page gives way. Told
// again (the strip hears of each change twice), it stays whole.
TEST_F(MainViewTest, AConnectionErrorOfFourLinesShowsWhole)
{
    // The window must be shown, since the layout gives the text its real width and height just
    // then. Both checks below depend on them.
    window->show();
    connectionBecomes(dm::OFFLINE, hx::sl_InvalidServerAddress);
    connectionBecomes(dm::CONNECTING, hx::sl_InvalidServerAddress);
    connectionBecomes(dm::OFFLINE, hx::sl_InvalidServerAddress);
    settle();
    QLabel const* text
        = window->form()->widgetCurrentEvents->findChild<QLabel*>(QStringLiteral("labelOnlineStatusText"));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    // Makes sure the message really needs more than 42 pixels at this width. With a shorter text
    // the next check could pass without the banner having grown.
    EXPECT_GT(text->heightForWidth(text->width()), 42) << text->text().toStdString();
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    // The room for the banner comes from the content; the window keeps its height.
    EXPECT_EQ(window->height(), 580);
}

TEST_F(MainViewTest, SizeRestoreAndMinimiseEvents)
{
    window->show();
    post(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
    EXPECT_EQ(window->minimumHeight(), 580);
    EXPECT_EQ(window->maximumHeight(), 580);
    post(application::AppEvent<application::UI_MINIMZE>::create());
    // The event hides the window instead of turning it into an icon: Qt still reports a minimised
    // window as visible.
    EXPECT_FALSE(window->isVisible());
    post(application::AppEvent<application::UI_RESTORE>::create());
    EXPECT_TRUE(window->isVisible());
    // The window's hint follows the shown content, with 114 pixels added for the rest. The
    // smallest hint is the same size.
    EXPECT_EQ(window->sizeHint().height(), content()->sizeHint().height() + 114);
    EXPECT_EQ(window->minimumSizeHint(), window->sizeHint());
}

TEST_F(MainViewTest, TheSettingsButtonOpensTheDialogOfTheRoleAndReplacesTheLastOne)
{
    window->form()->pushButtonSettings->click();
    settle();
    // A QPointer turns null when its object is deleted. That is how the test sees, after the
    // second click, that the first dialog was destroyed and not merely hidden.
    QPointer<QDialog> const first = window->settingsDialog();
    ASSERT_NE(dynamic_cast<SettingsAdHoc*>(first.data()), nullptr);
    window->form()->pushButtonSettings->click();
    settle();
    EXPECT_TRUE(first.isNull()) << "the window was its only holder";
    // The role changes while the window lives. The next request must open the other dialog, so the
    // role is read at each opening and not kept from the start.
    repository().instance<dm::ProductRole>()->set(vorna::remoteHost);
    window->onOpenSettingsRequest();
    settle();
    EXPECT_NE(dynamic_cast<ConnectionSettingsRH*>(window->settingsDialog()), nullptr);
}

TEST_F(MainViewTest, ARequesterThatIsNoSupporterIsRefusedWithoutAQuestion)
{
    std::vector<int> answers;
    auto const answer = [&](dm::User::UserAnswer given) { answers.push_back(int(given)); };
    // A logged-on user is a User but no Supporter, which is the case to refuse. The answer 1 is
    // checked without settle(), so it must be given within the call itself.
    SmartPtr<dm::User> const notASupporter(new dm::LoggedOnUser());
    std::string const log = hx::test::LogCapture::loggedBy([&] { window->foundRequestingUser(notASupporter, answer); });
    EXPECT_EQ(answers, std::vector<int> { 1 });
    EXPECT_EQ(window->accessQuestion(), nullptr);
    EXPECT_NE(log.find("sl_WrongType"), std::string::npos) << log;

    answers.clear();
    // Here the requester could not be found at all. He gets the same refusal, 1, but through the
    // queue: nothing has arrived when the call returns, and one entry is there after settle().
    MainView::notFoundRequestingUser(hx::sl_TimeOut, answer);
    EXPECT_TRUE(answers.empty()) << "posted, not at once";
    settle();
    EXPECT_EQ(answers, std::vector<int> { 1 });

    // A supporter is asked about; the person's "Ja" and "Nein" reach the requester as 0 and 1, a
    // second question withdraws the first without an answer.
    for (auto const& [button, expected] : { std::pair { "Ja", 0 }, std::pair { "Nein", 1 } }) {
        answers.clear();
        // Two questions in a row with the same callback. If withdrawing the first one answered it,
        // the list would hold an entry before the click, or two after it.
        window->foundRequestingUser(SmartPtr<dm::User>(new dm::Supporter()), answer);
        window->foundRequestingUser(SmartPtr<dm::User>(new dm::Supporter()), answer);
        settle();
        ASSERT_NE(window->accessQuestion(), nullptr);
        EXPECT_TRUE(answers.empty()) << "the person is asked";
        ASSERT_NE(application::test::shownDialog(), nullptr);
        application::test::answer(application::test::shownDialog(), QString::fromUtf8(button));
        settle();
        EXPECT_EQ(answers, std::vector<int> { expected }) << button;
    }
}

// Nobody answers: after the question's time the requester gets the time-out's answer, 2, once, and
// the question is gone.
TEST_F(MainViewTest, AQuestionLeftUnansweredAnswersTheTimeOut)
{
    std::vector<int> answers;
    // Read before the question is asked, so it is no later than the start of the answer time that
    // is checked below.
    auto const asked = std::chrono::steady_clock::now();
    window->foundRequestingUser(
        SmartPtr<dm::User>(new dm::Supporter()), [&](dm::User::UserAnswer given) { answers.push_back(int(given)); });
    settle();
    ASSERT_NE(application::test::shownDialog(), nullptr);
    EXPECT_TRUE(answers.empty());
    application::test::expectAFreshAnswerTime(
        application::test::runOutAnswerTime(application::test::shownDialog()), AskForAccess::cAnswerTimeMs, asked);
    // The time-out's answer arrives through this thread's event loop, so the condition has to
    // process events itself; merely waiting would never let it come.
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            return !answers.empty();
        },
        10000));
    // Lets the queue run once more after the first answer, so that a second one would show as
    // another entry in the list.
    settle();
    application::test::settleDialogs();
    EXPECT_EQ(answers, std::vector<int> { 2 });
    EXPECT_EQ(application::test::shownDialog(), nullptr);
}

// The logged-on user comes with the connection, after the window, while the membership stays as
// it is: a supporter's question to him still reaches the window, which looks the supporter up.
TEST_F(MainViewTest, ALoggedOnUserWhoComesAfterTheWindowIsAskedThroughIt)
{
    SmartPtr<dm::LoggedOnUser> const user(new dm::LoggedOnUser());
    computer->user = user;
    // Just the computer announces a change; the membership is not touched. The window must hook
    // its question to the new user on this announcement alone.
    computer->notifyChange();
    settle();
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        // Both callbacks are empty because the outcome is read from the log: a user without a hook
        // reports that there is nobody to ask, a hooked one makes the window look for the
        // supporter.
        user->askForAllowRemoteSupport(
            "", dm::UserIdentity("homeB/Supporter~s"), [](std::string const&) {}, [](hx::ErrorID) {});
        settle();
    });
    EXPECT_EQ(log.find("with nobody to ask"), std::string::npos) << log;
    EXPECT_NE(log.find("findUser"), std::string::npos) << "the window looked the supporter up\n" << log;
    // The window goes first, while the user it hooked its question to still exists.
    window.reset();
    settle();
    computer->user = nullptr;
}

// The company account of the running request is looked up on the server once at the start and at
// each change of the connection or the membership, and at no other change; the supporter's
// question is hooked to the user logged on at a change of the membership or the local computer,
// not at one of the connection.
// A running request of a company the test names.
class NamedRequest : public client::test::TrayReadModel {
public:
    // Neither finished nor erased, so the request counts as running and its company is worth
    // looking up.
    bool isFinished() const override { return false; }
    bool isErased() const override { return false; }
    dm::CompanyAccountNameIdentity companyNameIdentity() const override
    {
        return dm::CompanyAccountNameIdentity("CompanyAccountName~4711");
    }
};

TEST_F(MainViewTest, TheAccountIsLookedUpAgainAtConnectionAndMembershipChangesOnly)
{
    // The fixture's window was built over a membership without a request. It is replaced so that
    // the look-ups can be counted from the new window's construction on.
    window.reset();
    settle();
    SmartPtr<TrayMembership> const membership(new TrayMembership());
    membership->current = SmartPtr<NamedRequest>(new NamedRequest());
    computer->membership = membership;
    // Holding starts before the window is built, because the first look-up is made inside its
    // constructor. Held look-ups pile up in a list that the test counts.
    holdServerLookUps(true);
    window = std::make_unique<MainView>(repository(), bus, nullptr);
    // Checked before settle(), so this is the constructor's own look-up. The queued first
    // announcements of connection and membership then add one each: 1 + 1 + 1 = 3.
    EXPECT_EQ(heldServerLookUps().size(), 1u) << "one at once";
    settle();
    EXPECT_EQ(heldServerLookUps().size(), 3u) << "and one at each first announcement of connection and membership";

    // Keeps every case's user alive to the end, after the computer has moved on to the next one.
    std::vector<SmartPtr<dm::LoggedOnUser>> users;
    // Each case names one change, the number of new look-ups it must cause, and whether the user
    // set just before it gets the supporter's question hooked.
    struct Case {
        char const* change;
        std::function<void()> make;
        size_t lookUps;
        bool hooked;
    } const cases[] = {
        { "connection", [&] { connectionBecomes(dm::ONLINE, hx::NoError); }, 1, false },
        { "membership", [&] { membership->notifyChange(); }, 1, true },
        { "local computer", [&] { computer->notifyChange(); }, 0, true },
        { "settings", [&] { settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess()); }, 0, false },
        { "connection and membership in one turn",
            [&] {
                // No settle() between the two changes, so both are handled in the same turn. They
                // are not merged: each still causes its own look-up, which makes two. The state
                // differs from the ONLINE of the first case, so it is a real change.
                connection->setCurrentConnectionState(dm::CONNECTING, hx::NoError);
                membership->notifyChange();
            },
            2, true },
    };
    for (Case const& c : cases) {
        // A fresh user for each case, set without an announcement. A hook left on the previous
        // user therefore cannot make this case look hooked.
        users.emplace_back(new dm::LoggedOnUser());
        computer->user = users.back();
        // The list keeps growing over the cases, so each one is measured by the difference it
        // makes.
        size_t const before = heldServerLookUps().size();
        c.make();
        settle();
        EXPECT_EQ(heldServerLookUps().size() - before, c.lookUps) << c.change;
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            // Asks the new user as a supporter would. The two log texts exclude each other, and
            // both are checked, so a run that logs neither fails as well.
            users.back()->askForAllowRemoteSupport(
                "", dm::UserIdentity("homeB/Supporter~s"), [](std::string const&) {}, [](hx::ErrorID) {});
            settle();
        });
        EXPECT_EQ(log.find("findUser") != std::string::npos, c.hooked) << c.change << "\n" << log;
        EXPECT_EQ(log.find("with nobody to ask") != std::string::npos, !c.hooked) << c.change << "\n" << log;
    }
    // Covers all look-ups since the new window, the constructor's included: each must name the
    // company of the running request.
    for (FacadeWithCopies::HeldLookUp const& held : heldServerLookUps())
        EXPECT_EQ(std::string(held.identity), "CompanyAccountName~4711");
    // The window goes while look-ups are still held. Then holding ends and the list is emptied,
    // and last the user and the membership it watched are given up.
    window.reset();
    settle();
    holdServerLookUps(false);
    heldServerLookUps().clear();
    computer->user = nullptr;
    computer->membership = nullptr;
}

} // namespace
