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

#include "hx_test/ThreadRuleCases.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

#ifndef NDEBUG

ConnectionStateRow::Wording const cRowWording { "ConnectionStateRow", "too new", "too old", "no internet", "overload",
    "wrong proxy login", "code %0" };

std::vector<hx::test::ThreadRuleCase> const cWidgetCases = {
    { "ElidedLabel::setText",
        [] {
            ElidedLabel label;
            hx::test::callFromIntruder([&] { label.setText("Ein Name"); });
        } },
    { "ButtonWithChatCounter::setChatCount",
        [] {
            ButtonWithChatCounter button;
            hx::test::callFromIntruder([&] { button.setChatCount(3); });
        } },
    { "TVXbasicDialog::showInfoDialog",
        [] {
            hx::test::callFromIntruder(
                [] { TVXbasicDialog::showInfoDialog(nullptr, TVXbasicDialog::info, "Titel", "Text", [] {}); });
        } },
    { "ConnectionStateRow::show",
        [] {
            ConnectionStateRow row(cRowWording);
            QLabel icon;
            QLabel text;
            hx::test::callFromIntruder([&] { row.show(&icon, &text, application::dm::ONLINE, hx::NoError); });
        } },
    { "tools::setPixelSizeTo",
        [] {
            QWidget widget;
            hx::test::callFromIntruder([&] { tools::setPixelSizeTo(&widget, 14); });
        } },
};

HX_THREAD_RULE_TESTS(WidgetThreadRule, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads, cWidgetCases,
    hx::test::calledFromIntruder);

#endif

} // namespace
