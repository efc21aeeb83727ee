// The widgets, dialogs and view tools whose headers keep them on the main thread end the process in
// debug builds, naming the entry and both threads, when another thread calls them. Each row makes
// its object on the main thread (the one the application lives on) and calls one entry from an
// intruder, in a child of its own.
#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ConnectionStateRow.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/TVXbasicDialog.h"

#include "UiToolsStyle.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifndef NDEBUG

// Runs `call` on a thread of its own named "intruder" and waits for it.
void widgetCallFromIntruder(std::function<void()> const& call)
{
    std::thread intruder([&] {
        pthread_setname_np(pthread_self(), "intruder");
        call();
    });
    intruder.join();
}

ConnectionStateRow::Wording const cRowWording { "ConnectionStateRow", "too new", "too old", "no internet", "overload",
    "wrong proxy login", "code %0" };

struct WidgetCase {
    char const* unit;
    std::function<void()> breakRule;
};

std::vector<WidgetCase> const cWidgetCases = {
    { "ElidedLabel::setText",
        [] {
            ElidedLabel label;
            widgetCallFromIntruder([&] { label.setText("Ein Name"); });
        } },
    { "ButtonWithChatCounter::setChatCount",
        [] {
            ButtonWithChatCounter button;
            widgetCallFromIntruder([&] { button.setChatCount(3); });
        } },
    { "TVXbasicDialog::showInfoDialog",
        [] {
            widgetCallFromIntruder(
                [] { TVXbasicDialog::showInfoDialog(nullptr, TVXbasicDialog::info, "Titel", "Text", [] {}); });
        } },
    { "ConnectionStateRow::show",
        [] {
            ConnectionStateRow row(cRowWording);
            QLabel icon;
            QLabel text;
            widgetCallFromIntruder([&] { row.show(&icon, &text, application::dm::ONLINE, hx::NoError); });
        } },
    { "tools::setPixelSizeTo",
        [] {
            QWidget widget;
            widgetCallFromIntruder([&] { tools::setPixelSizeTo(&widget, 14); });
        } },
};

class WidgetThreadRule : public testing::TestWithParam<WidgetCase> { };

TEST_P(WidgetThreadRule, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads)
{
    // The child runs the binary again, its application on its main thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WidgetCase const& c = GetParam();
    EXPECT_DEATH(c.breakRule(),
        std::string("Thread rule broken: ") + c.unit + " called on thread 'intruder' .* but it belongs to thread");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WidgetThreadRule, testing::ValuesIn(cWidgetCases), [](testing::TestParamInfo<WidgetCase> const& info) {
        std::string name;
        for (char const* c = info.param.unit; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

#endif

} // namespace
