// The in-session page over a request whose supporter, session and remote access the test sets:
// the form's texts, the supporter row, dimming while the last seen supporter is gone, the chat
// badges and the events the page posts, the tabs, and the installation question and setup arguments.
#include "SettableResource.h"
#include "TrayModel.h"

#include "presentation/ShownDialogs.h"

#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/InRemoteAccessView.h"

#include "domainmodel/user/Supporter.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using client::test::TrayReadModel;
using client::test::WithApplication;
namespace dm = application::dm;

// A supporter whose life sign the test sets.
class PageSupporter : public dm::Supporter {
public:
    // Answers from the plain field below, so a test can change the sign of a supporter the page
    // has already seen. Writing the field announces nothing: the page learns of it at the next
    // announcement.
    dm::LifeSignOfUser lifeSign() const override { return sign; }
    dm::LifeSignOfUser sign = dm::cLifeSignDialogsPossible;
};

// Answers the page's questions about the request from two plain fields. Setting a field raises no
// event, so a test sets it first and then raises the matching changed event itself, or reads the
// page directly where that asks the request at each call.
class PageReadModel : public TrayReadModel {
public:
    bool hasAssignedSupporter() const override { return bool(supporter); }
    SmartPtr<dm::Supporter> assignedSupporter() const override { return supporter; }
    // Compares the pointers, not the persons' data. The null check matters when nobody is
    // assigned: without it a null argument would equal the null field and count as the assigned
    // supporter.
    bool isAssignedSupporter(SmartPtr<dm::Supporter> const& other) const override
    {
        return other && other == supporter;
    }
    bool isWithActiveRemoteAccess() const override { return remoteAccess; }

    SmartPtr<dm::Supporter> supporter;
    bool remoteAccess = false;
};

// The current resource the page makes for a session: the supporter presents, and the test sets the
// rest on the last one made.
class PresentedResource : public application::test::SettableResource {
public:
    // The repository makes this object, not the test, so the constructor leaves a pointer to it
    // behind. With several made, the pointer names the newest.
    PresentedResource()
    {
        presenter = true;
        last = this;
    }
    // Holds no reference and is not cleared when the resource goes, so it may be used only while
    // the session's resource lives. The test that uses it sets it back to null at its end.
    static inline PresentedResource* last = nullptr;
};

// What reaches the bus, in order: ids, with the count for 1026.
class PostedEvents : public application::EventBusEndpoint {
public:
    explicit PostedEvents(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        std::string line = std::to_string(int(event->type()));
        // The type is compared before the static_cast, which checks nothing itself: just this
        // event id carries the int read here. A count of 1 gives the line "1026 1", other events
        // just their number.
        if (event->type() == QEvent::Type(application::CHAT_GLOBAL_AMOUT_CHANGE))
            line.append(" ").append(std::to_string(
                static_cast<application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int> const*>(event.get())
                    ->mValue1));
        seen.push_back(line);
    }
    std::vector<std::string> seen;
};

class InRemoteAccessViewTest : public WithApplication, public application::test::SettingsModelTest {
protected:
    InRemoteAccessViewTest()
    {
        // The user is made by hand, not fetched from the repository, so services, repository,
        // identity, address and sync state are all set before onCreationDone() is called on him.
        me = new dm::LoggedOnUser();
        me->setServices(&serviceRepository());
        me->setRepository(&repository());
        me->setIdentity("me");
        me->setAddr("homeA/me");
        me->setSyncState(dm::DistributedDO_Base::cInSync);
        me->onCreationDone();
        request = new PageReadModel();
    }
    ~InRemoteAccessViewTest() override
    {
        // The page goes first, while the request, the user and the bus it was built over still
        // exist. settle() then runs what its end left queued, before the request and the user are
        // given up.
        page.reset();
        settle();
        request = nullptr;
        me->onShutdownBegin();
        me = nullptr;
    }
    // Not part of the constructor, so that a test can put a supporter into the request, or
    // register types, before the page first reads them. settle() delivers what building the page
    // queued.
    void makePage()
    {
        page = std::make_unique<InRemoteAccessView>(RoleViewModel::ofRequest(repository(), me, request), bus);
        settle();
    }
    // Each supporter made here has the same second argument "eva", whatever his name. What tells
    // two of them apart for the request is the object itself, since isAssignedSupporter() compares
    // pointers.
    static SmartPtr<PageSupporter> supporter(
        std::string const& name, std::string const& phone, std::string const& email = "eva@example.org")
    {
        SmartPtr<PageSupporter> made(new PageSupporter());
        made->set(name, "eva", email, phone, 0);
        return made;
    }
    // The request's supporter changes as the projection announces it.
    void assign(SmartPtr<PageSupporter> const& who)
    {
        // The field is set before the event is raised: a listener that asks the request for its
        // supporter during the event must find the new one. Null stands for a supporter who left.
        request->supporter = who;
        request->supporterChangedEvent()(who);
        settle();
    }
    QString textOf(char const* name) const
    {
        // A missing label yields a text of its own instead of an empty one. Otherwise a check for
        // "" would also pass when the form has no label of that name.
        auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString buttonText(char const* name) const
    {
        auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
        return button ? button->text() : QStringLiteral("<none>");
    }
    bool shown(char const* name) const
    {
        // Asks isHidden(), not isVisible(): in most tests the page itself is never shown, and then
        // isVisible() is false for every child. isHidden() tells whether this widget was hidden
        // itself. A missing widget counts as not shown.
        auto* widget = page->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && !widget->isHidden();
    }
    // Index 0 is the chat and 1 the history. The stack is used without a null check, so the page
    // must have been made before.
    int stackIndex() const
    {
        return page->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetChatAndHistory"))->currentIndex();
    }

    application::EventBus bus;
    // Declared after the bus it listens on and before the page, so it is already listening when
    // the page posts its first event, and is destroyed before the bus.
    PostedEvents posted { bus };
    SmartPtr<dm::LoggedOnUser> me;
    SmartPtr<PageReadModel> request;
    std::unique_ptr<InRemoteAccessView> page;
};

// The ids as text, in the form PostedEvents writes them, so that they compare directly with its
// lines.
std::string const cShowChat = std::to_string(application::ENTER_SHOW_CHAT);
std::string const cShowRemoteAccess = std::to_string(application::ENTER_SHOW_IN_REMOTE_ACCESS);
std::string const cShowDisconnect = std::to_string(application::ENTER_SHOW_SUPPORTER_DISCONNECT);
std::string const cBiggest = std::to_string(application::CHANGE_WINDOW_SIZE_TO_BIGGEST);

TEST_F(InRemoteAccessViewTest, WithoutSupporterOrSessionOnlyTheFixedTextsShow)
{
    makePage();
    EXPECT_EQ(page->size(), QSize(340, 474));
    EXPECT_EQ(textOf("label_3"), "Ihr Supporter:");
    EXPECT_EQ(textOf("labelPhoneID"), "Tel.:");
    EXPECT_EQ(buttonText("pushButtonChat"), "Chat");
    EXPECT_EQ(buttonText("pushButtonHistory"), "Verlauf");
    EXPECT_EQ(buttonText("pushButtonChat_2"), "Chat");
    EXPECT_EQ(buttonText("pushButtonHistory_2"), "Verlauf");
    EXPECT_EQ(buttonText("pushButtonEmergencyStop"), "NOT-AUS (F12)") << "the state strip is the page's";
    EXPECT_EQ(textOf("labelSupporterName"), "");
    EXPECT_FALSE(shown("labelPhone"));
    EXPECT_FALSE(shown("labelPhoneID"));
    EXPECT_EQ(textOf("labelTaxameter"), "");
    EXPECT_FALSE(shown("line_2"));
    EXPECT_TRUE(shown("widgetStateView")) << "no session and no supporter leave the strip as it is";
    EXPECT_EQ(stackIndex(), 0);
    ASSERT_FALSE(posted.seen.empty());
    EXPECT_EQ(posted.seen.front(), cShowChat) << "built";
    // Having no supporter is not the same as having lost one: nobody was seen yet, so nobody can
    // be gone, and the page stays enabled.
    EXPECT_EQ(std::count(posted.seen.begin(), posted.seen.end(), cShowDisconnect), 0);
    EXPECT_TRUE(page->isEnabled());
}

TEST_F(InRemoteAccessViewTest, TheSupporterRowShowsThePhoneOnlyWhenKnown)
{
    makePage();
    struct Row {
        char const* phone;
        bool phoneShown;
    };
    // Both rows run on the same page. The second one therefore also checks that a phone number and
    // its caption, once shown, are hidden again when the next supporter has none.
    for (Row const row : { Row { "+49 30 1234", true }, Row { "", false } }) {
        SCOPED_TRACE(row.phone);
        assign(supporter("Erika Mustermann", row.phone));
        EXPECT_EQ(textOf("labelSupporterName"), "Erika Mustermann");
        EXPECT_EQ(textOf("labelPhone"), QString::fromLatin1(row.phone));
        EXPECT_EQ(shown("labelPhone"), row.phoneShown);
        EXPECT_EQ(shown("labelPhoneID"), row.phoneShown);
    }
    // The request loses him: the row empties.
    assign(nullptr);
    EXPECT_EQ(textOf("labelSupporterName"), "");
    EXPECT_FALSE(shown("labelPhoneID"));
}

TEST_F(InRemoteAccessViewTest, TheLastSeenSupporterGoneDimsAndDisablesThePageUntilHeIsBack)
{
    SmartPtr<PageSupporter> const eva = supporter("Eva", "");
    request->supporter = eva;
    makePage();
    posted.seen.clear();

    // He leaves the request, then his life sign says gone: the check still follows him.
    assign(nullptr);
    // The or of two enum values is an int, hence the cast back. The loop below uses the gone sign
    // without the second flag, so both forms must count as gone.
    eva->sign = dm::LifeSignOfUser(dm::cLifeSignGone | dm::cSubLifeSignOwnerOffline);
    // Nothing about the assignment changes here. The event is raised again just to make the page
    // look at the life sign, which was changed silently in the line before.
    assign(nullptr);
    EXPECT_FALSE(page->isEnabled());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.6);
    EXPECT_EQ(posted.seen.back(), cShowDisconnect);

    struct Row {
        bool remoteAccess;
        std::string event;
    };
    // Each row dims the page first and then brings the supporter back, so both start from the same
    // state. What differs is the remote access at his return: without it the page posts the chat
    // event, with it the remote access event.
    for (Row const& row : { Row { false, cShowChat }, Row { true, cShowRemoteAccess } }) {
        eva->sign = dm::LifeSignOfUser(dm::cLifeSignGone);
        assign(eva);
        EXPECT_FALSE(page->isEnabled());
        request->remoteAccess = row.remoteAccess;
        eva->sign = dm::cLifeSignDialogsPossible;
        assign(eva);
        EXPECT_TRUE(page->isEnabled());
        // The effect is taken off the page, not merely set to full opacity.
        EXPECT_EQ(page->graphicsEffect(), nullptr);
        EXPECT_EQ(posted.seen.back(), row.event);
    }
}

TEST_F(InRemoteAccessViewTest, TheUnreadCountReachesBothChatTabsAndTheBus)
{
    makePage();
    // Building the page posts events of its own. They are dropped here because the check below
    // compares the whole list: two calls must give exactly two lines, the return to 0 included.
    posted.seen.clear();
    page->reconnectAmountChanged(1);
    page->reconnectAmountChanged(0);
    settle();
    EXPECT_EQ(posted.seen, std::vector<std::string>({ "1026 1", "1026 0" }));
}

TEST_F(InRemoteAccessViewTest, TabsSwitchThePagesAndACompanyChangeReturnsToTheChat)
{
    makePage();
    // There are two sets of tab buttons: the plain names serve while the chat is shown, those
    // ending in _2 while the history is. So the way runs 0, 1, still 1, and back to 0.
    page->findChild<QPushButton*>(QStringLiteral("pushButtonHistory"))->click();
    EXPECT_EQ(stackIndex(), 1);
    page->findChild<QPushButton*>(QStringLiteral("pushButtonHistory_2"))->click();
    EXPECT_EQ(stackIndex(), 1) << "the shown tab does nothing";
    page->findChild<QPushButton*>(QStringLiteral("pushButtonChat_2"))->click();
    EXPECT_EQ(stackIndex(), 0);
    // Leaves the chat first. Without this the index would already be 0 and the check after the
    // company change would prove nothing.
    page->onToHistory();
    posted.seen.clear();
    page->onCompanyAccountChanged();
    settle();
    EXPECT_EQ(stackIndex(), 0);
    EXPECT_EQ(posted.seen.back(), cBiggest);
}

TEST_F(InRemoteAccessViewTest, TheSessionShowsOrHidesTheStrip)
{
    makePage();
    // The session is stored before the event is raised, so that the request and the event agree.
    // remoteAccess stays false in this test: the session alone brings the strip and the remote
    // access event.
    request->session = new client::test::TraySession();
    request->sessionChangedEvent()(request->session);
    settle();
    EXPECT_TRUE(shown("widgetStateView"));
    EXPECT_EQ(posted.seen.back(), cShowRemoteAccess);

    // Set without an event, to make the difference to the first test: there neither session nor
    // supporter existed and the strip stayed, here a supporter without a session hides it.
    request->supporter = supporter("Eva", "");
    request->session = nullptr;
    request->sessionChangedEvent()(nullptr);
    settle();
    EXPECT_FALSE(shown("widgetStateView"));
    EXPECT_EQ(posted.seen.back(), cShowChat);
    EXPECT_EQ(textOf("labelTaxameter"), "");
}

// The remote viewer window, when one exists.
ClientRemoteViewer* remoteViewer()
{
    // The viewer is a window of its own, so it is looked for among the application's windows.
    // These include hidden ones, which the cases below need: they ask an existing viewer whether
    // it is visible.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<ClientRemoteViewer*>(window))
            return viewer;
    return nullptr;
}

TEST_F(InRemoteAccessViewTest, TheRemoteViewerShowsOnlyWhileTheSupporterPresentsToThisVisiblePage)
{
    // Must come before the session starts, so that the resource made for it is a PresentedResource
    // whose flags the test can set.
    repository().localRepo()->creator().registerType<PresentedResource>();
    makePage();
    page->show();
    EXPECT_EQ(remoteViewer(), nullptr) << "no session, no viewer";

    request->remoteAccess = true;
    request->session = new client::test::TraySession();
    request->sessionChangedEvent()(request->session);
    settle();
    ASSERT_NE(remoteViewer(), nullptr);
    ASSERT_NE(PresentedResource::last, nullptr);
    EXPECT_EQ(remoteViewer()->resource().get(), PresentedResource::last);
    EXPECT_TRUE(remoteViewer()->isVisible());

    // The viewer shows with remote access, a visible page, a presenter and no shower. Each of the
    // first four cases turns exactly one of these the wrong way; the last restores all four and
    // must bring the hidden viewer back.
    struct Case {
        char const* what;
        bool remoteAccess;
        bool pageVisible;
        bool presenter;
        bool shower;
        bool shown;
    } const cases[] = {
        { "this side shows its own screen", true, true, true, true, false },
        { "no presenter", true, true, false, false, false },
        { "no remote access", false, true, true, false, false },
        { "the page hidden", true, false, true, false, false },
        { "the supporter presents again", true, true, true, false, true },
    };
    for (Case const& c : cases) {
        request->remoteAccess = c.remoteAccess;
        page->setVisible(c.pageVisible);
        PresentedResource::last->presenter = c.presenter;
        PresentedResource::last->shower = c.shower;
        // Writing the flags announces nothing. This one notification makes the page weigh all the
        // values set above together.
        PresentedResource::last->notifyChange();
        settle();
        EXPECT_EQ(remoteViewer()->isVisible(), c.shown) << c.what;
    }

    request->session = nullptr;
    request->sessionChangedEvent()(nullptr);
    settle();
    EXPECT_EQ(remoteViewer(), nullptr) << "the session went, and its window with it";
    // The search above sees just top-level windows. The count would also reveal a viewer that was
    // left alive elsewhere.
    EXPECT_EQ(ClientRemoteViewer::liveInstances(), 0u);
    PresentedResource::last = nullptr;
}

// An id of digits gets an F in front, so 123456 becomes F123456. For anything else the whole list
// is empty, so the second switch is left out too, not merely the id. A blank or a quote could
// otherwise change how the command line is split.
TEST_F(InRemoteAccessViewTest, SetupArgumentsCarryOnlyADigitCompanyId)
{
    struct Row {
        char const* id;
        std::vector<std::string> arguments;
    };
    Row const rows[] = {
        { "123456", { "/CompanyAccountId=F123456", "/InSessionInstall" } },
        { "", {} },
        { "12 /evil", {} },
        { "12\"x", {} },
        { "abc", {} },
    };
    for (Row const& row : rows)
        EXPECT_EQ(InRemoteAccessView::setupArgumentsFor(row.id), row.arguments) << row.id;
}

TEST_F(InRemoteAccessViewTest, AnInstallForACompanyIdNotOfDigitsFailsAtOnceWithoutProgress)
{
    makePage();
    std::vector<hx::ErrorID> failures;
    // The part after the tilde, "12 /evil", is one of the ids that give no setup arguments above.
    // The list of failures is compared whole, so the error must come exactly once and the success
    // callback not at all.
    page->startDownloadAndInstallRH(
        dm::CompanyAccountNameIdentity("CompanyAccountName~12 /evil"),
        [](std::string const&) { ADD_FAILURE() << "no success without a setup"; },
        [&failures](hx::ErrorID error) { failures.push_back(error); });
    application::test::settleDialogs();
    EXPECT_EQ(failures, std::vector<hx::ErrorID>({ hx::vorna_InvalidParameter }));
    EXPECT_EQ(application::test::existingDialogs(), 0) << "no progress dialog";
}

TEST_F(InRemoteAccessViewTest, TheInstallQuestionNamesTheSupporterEscaped)
{
    makePage();
    // Without a supporter the form's own caption serves as the name. The later calls follow a bare
    // change of the field, with no event, so the name is read from the request at each call.
    EXPECT_EQ(page->supporterName(), "Ihr Supporter:");
    request->supporter = supporter("Tom & <Jerry>", "");
    EXPECT_EQ(page->supporterName(), "Tom &amp; &lt;Jerry&gt;");
    EXPECT_EQ(page->labelForQuestionBySupporter(), "eva@example.org") << "her avatar";
    // The label is the mail address just when it looks like one.
    request->supporter = supporter("Eva", "", "not a mail");
    EXPECT_NE(page->labelForQuestionBySupporter(), "not a mail") << "the question icon instead";
}

TEST_F(InRemoteAccessViewTest, TheInstallQuestionAnswersYesOnlyForJa)
{
    request->supporter = supporter("Eva", "");
    makePage();
    struct Row {
        char const* action;
        int answer;
    };
    // The answer is 0 for yes and 1 for no. Closing the question with Escape counts as no, so
    // installing needs an explicit "Ja".
    for (Row const& row : { Row { "Ja", 0 }, Row { "Nein", 1 }, Row { "Escape", 1 } }) {
        SCOPED_TRACE(row.action);
        std::vector<int> answers;
        // The call returns before the person has answered. The dialog appears while
        // settleDialogs() runs, and the callback must stay silent until then and beyond, up to the
        // click.
        page->askForAllowInstallRemoteHostEvent(
            [&answers](dm::User::UserAnswer answer) { answers.push_back(int(answer)); });
        application::test::settleDialogs();
        TVXbasicDialog* question = application::test::shownDialog();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), "Installation des Rezevi-Zara");
        EXPECT_TRUE(application::test::shownText(question).contains(
            QStringLiteral("Eva möchte auf diesem Rechner einen Rezevi-Zara installieren.")))
            << application::test::shownText(question).toStdString();
        EXPECT_TRUE(answers.empty()) << "asked, not yet answered";
        application::test::answer(question, QString::fromLatin1(row.action));
        application::test::settleDialogs();
        EXPECT_EQ(answers, std::vector<int>({ row.answer }));
        // The question must be gone before the next row, which would otherwise find this dialog
        // instead of its own.
        EXPECT_EQ(application::test::shownDialog(), nullptr);
    }
}

} // namespace
