// The two progress windows as the person sees them: title and text, the bar's value, "Abbrechen"
// cancelling once, and the window ending at 100 or on stop.
#include "presentation/UI/ProgressDialogs.h"

#include "ShownDialogs.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

using namespace application::test;

int barValue(TVXbasicDialog* dialog)
{
    auto* bar = dialog->findChild<QProgressBar*>();
    return bar != nullptr ? bar->value() : -2;
}

TEST(ProgressWindows, TitlesAndTexts)
{
    struct Case {
        std::function<void()> open;
        std::string title;
        std::string text;
    };
    std::shared_ptr<DownloadAndInstallRH> install;
    std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> setup;
    std::vector<Case> const cases {
        { [&] { (install = DownloadAndInstallRH::create())->show({}); }, "Installation des Dazedo-Dazar",
            "Erforderliche Daten werden geladen ..." },
        { [&] { (setup = DownloadAndUnpackSetupForProductSwitch::create())->show({}); },
            "Nachladen notwendiger Komponenten",
            "Fehlende Softwarekomponenten werden nachgeladen. Um den Start der nächsten Fernwartung zu verkürzen, "
            "empfehlen wir die Verwendung der passenden Version." },
    };
    for (Case const& c : cases) {
        c.open();
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr) << c.title;
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
        EXPECT_EQ(shownText(dialog).toStdString(), c.text);
        EXPECT_NE(buttonNamed(dialog, "Abbrechen"), nullptr);
        dialog->resetInstance();
        settleDialogs();
    }
}

TEST(ProgressWindows, ProductSwitchShowsWholePercentsAndEndsAtHundred)
{
    std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> setup = DownloadAndUnpackSetupForProductSwitch::create();
    setup->show({});
    TVXbasicDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    setup->newValue(100.0F);
    settleDialogs();
    ASSERT_EQ(shownDialog(), dialog) << "the first 100.0 equals the initial value and changes nothing";
    setup->newValue(49.9F);
    EXPECT_EQ(barValue(dialog), 49);
    setup->newValue(100.0F);
    settleDialogs();
    EXPECT_EQ(existingDialogs(), 0);
    setup->stop();
    setup->newValue(10.0F);
    EXPECT_EQ(existingDialogs(), 0);
}

TEST(ProgressWindows, CancelCallsTheOwnerOnce)
{
    int installCancelled = 0;
    std::shared_ptr<DownloadAndInstallRH> install = DownloadAndInstallRH::create();
    install->show([&] { ++installCancelled; });
    install->newValue(30);
    EXPECT_EQ(barValue(shownDialog()), 30);
    answer(shownDialog(), "Abbrechen");
    settleDialogs();
    EXPECT_EQ(installCancelled, 1);
    install->stop();
    EXPECT_EQ(existingDialogs(), 0);

    int setupCancelled = 0;
    std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> setup = DownloadAndUnpackSetupForProductSwitch::create();
    setup->show([&] { ++setupCancelled; });
    answer(shownDialog(), "Escape");
    EXPECT_EQ(setupCancelled, 0) << "posted, not called inside the answer";
    settleDialogs();
    EXPECT_EQ(setupCancelled, 1);

    // Without a callback the dialog still closes.
    std::shared_ptr<DownloadAndInstallRH> silent = DownloadAndInstallRH::create();
    silent->show({});
    answer(shownDialog(), "Abbrechen");
    settleDialogs();
    EXPECT_EQ(existingDialogs(), 0);
}

} // namespace
