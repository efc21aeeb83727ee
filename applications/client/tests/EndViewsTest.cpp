// The session end page and its window over an abstract the test fills: what the supporter row
// shows for each abstract, the tab buttons, that every way of closing confirms exactly once, and
// the window's heading, geometry and self-deletion.
#include "TrayModel.h"

#include "presentation/UI/EndScreenView.h"
#include "presentation/UI/SingleEndView.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using client::test::WithApplication;

// Builds end pages and end windows from abstracts filled by hand, finds their child widgets by
// object name, and closes them to count the confirmations. The abstract made here always has the
// same supporter; duration and phone vary, and the company name stays unset unless a test fills
// it. Pages and windows are created with plain new and delete themselves once closed, so the
// closing tests hold them in a QPointer and call settle() before checking that it is null. Tests
// that don't close their page delete it themselves.
SmartPtr<application::dm::InquiryAbstractValue> endAbstract(uint32_t seconds, std::string const& phone)
{
    SmartPtr<application::dm::InquiryAbstractValue> abstract(new application::dm::InquiryAbstractValue);
    abstract->supporterName = "Erika Mustermann";
    abstract->supporterEmail = "erika@example.invalid";
    abstract->supporterTelefon = phone;
    abstract->elapsedSeconds = seconds;
    abstract->hasSupporter = true;
    return abstract;
}

// The text is read as local time, so the expected clock times don't depend on the machine's time
// zone. The milliseconds are split into whole seconds and a rest below 1000; the format has no
// milliseconds, so the rest is 0 here.
application::dm::DateTime localMoment(QString const& text)
{
    qint64 const ms = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toMSecsSinceEpoch();
    return application::dm::DateTime(ms / 1000, uint32_t(ms % 1000));
}

class EndViewsTest : public WithApplication, public application::test::SettingsModelTest {
protected:
    QString textOf(QWidget* view, char const* name) const
    {
        auto* label = view->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool shownIn(QWidget* view, char const* name) const
    {
        auto* widget = view->findChild<QWidget*>(QString::fromLatin1(name));
        // isHidden() rather than isVisible(): the pages are never shown here, and a child of an
        // unshown parent is never visible. isHidden() tells whether the child itself was hidden. A
        // missing widget counts as not shown.
        return widget && !widget->isHidden();
    }

    application::EventBus bus;
};

TEST_F(EndViewsTest, TheSupporterRowShowsDurationAndPhoneOnlyWhenKnown)
{
    struct Row {
        uint32_t seconds;
        char const* phone;
        char const* duration; // empty: hidden with its separator
    };
    // The four combinations of known and unknown duration and phone. 3725 seconds are 1 * 3600 + 2
    // * 60 + 5, hence 01:02:05; one second is already shown, zero counts as unknown.
    Row const rows[] = {
        { 3725, "+49 30 1234", "Dauer: 01:02:05" },
        { 1, "", "Dauer: 00:00:01" },
        { 0, "0800 555", "" },
        { 0, "", "" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.seconds);
        QPointer<EndScreenView> page = new EndScreenView(repository(), bus, endAbstract(row.seconds, row.phone), {});
        EXPECT_EQ(textOf(page, "label_3"), "Ihr Supporter:");
        EXPECT_EQ(textOf(page, "label_6"), "Fernzugriff beendet");
        EXPECT_EQ(textOf(page, "labelSupporterName"), "Erika Mustermann");
        // The first character of an empty string is 0, so an empty expected text means that the
        // label must be hidden.
        EXPECT_EQ(shownIn(page, "labelTaxameter"), *row.duration != 0);
        EXPECT_EQ(shownIn(page, "line"), *row.duration != 0);
        if (*row.duration) {
            EXPECT_EQ(textOf(page, "labelTaxameter"), row.duration);
        }
        EXPECT_EQ(shownIn(page, "labelPhoneID"), *row.phone != 0);
        EXPECT_EQ(shownIn(page, "labelPhone"), *row.phone != 0);
        EXPECT_EQ(textOf(page, "labelPhone"), row.phone);
        // The page was not closed, so nothing else would delete it.
        delete page;
    }
}

TEST_F(EndViewsTest, TheOtherTabSwitchesAndTheSelectedTabDoesNothing)
{
    auto* page = new EndScreenView(repository(), bus, endAbstract(60, ""), {});
    auto* stack = page->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetChatAndHistory"));
    ASSERT_NE(stack, nullptr);
    // The buttons without a suffix are clicked at index 0, those ending in _2 at index 1. The
    // clicks lead through the indexes 0, 1, 1 and back to 0.
    auto click = [page](char const* name) { page->findChild<QPushButton*>(QString::fromLatin1(name))->click(); };
    EXPECT_EQ(stack->currentIndex(), 0);
    click("pushButtonChat");
    EXPECT_EQ(stack->currentIndex(), 0);
    click("pushButtonHistory");
    EXPECT_EQ(stack->currentIndex(), 1);
    click("pushButtonHistory_2");
    EXPECT_EQ(stack->currentIndex(), 1);
    click("pushButtonChat_2");
    EXPECT_EQ(stack->currentIndex(), 0);
    delete page;
}

TEST_F(EndViewsTest, EveryWayOfClosingRunsTheCallbackOnceAndRemovesThePage)
{
    // An endpoint that notes the type of each event it receives, in order of arrival.
    struct Counter : application::EventBusEndpoint {
        using application::EventBusEndpoint::EventBusEndpoint;
        void onEventBus(std::shared_ptr<QEvent> const& event) override { seen.push_back(int(event->type())); }
        std::vector<int> seen;
    };
    for (char const* way : { "close", "done", "close view" }) {
        SCOPED_TRACE(way);
        // Made before the page, so that it also receives what the page sends while it is being
        // built; the first entry is checked below.
        Counter counter(bus, 20);
        int closes = 0;
        QPointer<EndScreenView> page = new EndScreenView(repository(), bus, endAbstract(5, ""), [&] { ++closes; });
        Counter poster(bus, 20);
        // Compared as std::string, because == on two char pointers would compare addresses.
        if (std::string(way) == "close")
            page->close();
        else if (std::string(way) == "done")
            poster.post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
        else
            poster.post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
        // The posted events and the page's deletion are dealt with here; closes and page are read
        // only afterwards.
        settle();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(page.isNull());
        EXPECT_EQ(counter.seen.front(), application::CHANGE_WINDOW_SIZE_TO_BIGGEST);
    }
    // With an empty callback there is nothing to confirm, yet closing must still remove the page.
    QPointer<EndScreenView> silent = new EndScreenView(repository(), bus, endAbstract(5, ""), {});
    silent->close();
    settle();
    EXPECT_TRUE(silent.isNull());
}

TEST_F(EndViewsTest, TheHeadingTakesTheCreationDayAndTheEndTime)
{
    struct Row {
        char const* created;
        char const* ended;
        char const* heading;
    };
    // The first row shows that seconds are cut off, not rounded: 10:20:59 gives 10:20. The second
    // crosses midnight, so its day comes from the creation and its time from the end, 31.12.2026
    // with 00:05.
    Row const rows[] = {
        { "2026-03-07 09:15:00", "2026-03-07 10:20:59", "Zusammenfassung vom 07.03.2026 10:20" },
        { "2026-12-31 23:50:00", "2027-01-01 00:05:00", "Zusammenfassung vom 31.12.2026 00:05" },
    };
    for (Row const& row : rows) {
        application::dm::InquiryAbstractValue abstract;
        abstract.creationTime = localMoment(QString::fromLatin1(row.created));
        abstract.lastAssignedSessionEndTime = localMoment(QString::fromLatin1(row.ended));
        EXPECT_EQ(SingleEndView::informationText(abstract), row.heading);
    }
}

TEST_F(EndViewsTest, ClosingTheWindowConfirmsItsOwnSummaryOnceAndStoresTheGeometry)
{
    int firstConfirms = 0;
    int secondConfirms = 0;
    auto first = endAbstract(3725, "");
    first->companyName = "Beispiel GmbH";
    QPointer<SingleEndView> one = new SingleEndView(repository(), first, "ClientMainView", [&] { ++firstConfirms; });
    // Each window gets its own settings key and its own counter, so that a mix-up between the two
    // would show.
    QPointer<SingleEndView> two
        = new SingleEndView(repository(), endAbstract(7, ""), "ClientSingleEndView", [&] { ++secondConfirms; });
    EXPECT_EQ(one->size(), QSize(340, 580));
    // Equal minimum and maximum sizes mean that the window can't be resized.
    EXPECT_EQ(one->minimumSize(), one->maximumSize());
    EXPECT_FALSE(one->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(textOf(one, "labelCompanyName"), "Beispiel GmbH");
    // Its abstract has no company name, and the label stays empty instead of showing the other
    // window's.
    EXPECT_EQ(textOf(two, "labelCompanyName"), "");
    EXPECT_EQ(textOf(one, "labelProductName"), "tavolux Support 15.0");
    EXPECT_EQ(textOf(one, "labelTaxameter"), "Dauer: 01:02:05");
    // Nothing is stored before closing, so the entry found later comes from the close.
    EXPECT_TRUE(settings->getGeometry("ClientMainView").isEmpty());
    one->show();
    one->move(30, 40);
    settle();

    one->close();
    settle();
    EXPECT_EQ(firstConfirms, 1);
    // Closing one window leaves the other unconfirmed, and below its geometry key is still empty.
    EXPECT_EQ(secondConfirms, 0);
    EXPECT_TRUE(one.isNull());
    EXPECT_FALSE(settings->getGeometry("ClientMainView").isEmpty());
    EXPECT_TRUE(settings->getGeometry("ClientSingleEndView").isEmpty());
    // This window was never shown, and closing it must confirm and delete it all the same.
    two->close();
    settle();
    EXPECT_EQ(firstConfirms, 1);
    EXPECT_EQ(secondConfirms, 1);
    EXPECT_TRUE(two.isNull());
}

} // namespace
