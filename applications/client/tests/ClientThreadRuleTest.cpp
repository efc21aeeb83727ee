// The client's views, forms, trays, view models and application states, whose headers keep them on
// the main thread, end the process in debug builds, naming the entry and both threads, when another
// thread calls them. Each row makes its object on the main thread (the one the application lives
// on) and calls one entry from an intruder, in a child of its own.
#include "TrayModel.h"

#include "applet/CheckServerChangeState.h"
#include "applet/CustomerTransitions.h"
#include "applet/KeptSession.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/StartViewModel.h"
#include "presentation/UI/SwitchVersionView.h"
#include "presentation/UI/TrayCore.h"
#include "presentation/UI/WaitingViewForm.h"

#include "events/AppStateMachine.h"
#include "events/EventBus.h"
#include "hx_test/ThreadRuleCases.h"

#include <QAction>
#include <QFinalState>
#include <QState>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

#ifndef NDEBUG

using client::test::WithApplication;
using hx::test::callFromIntruder;

// The application with the settings dialogs' model of the domain objects, for the rows whose
// object reads them.
struct DomainWorld : WithApplication, application::test::SettingsModelTest {
    using SettingsModelTest::repository;
    void TestBody() override { }
};

std::vector<hx::test::ThreadRuleCase> const cClientCases = {
    { "SwitchVersionView::show",
        [] {
            WithApplication app;
            application::EventBus bus;
            SwitchVersionView view(bus);
            callFromIntruder([&] { view.show(); });
        } },
    { "Ui_WaitingView::setupUi",
        [] {
            WithApplication app;
            QWidget page;
            Ui_WaitingView form;
            callFromIntruder([&] { form.setupUi(&page); });
        } },
    { "AdHoc_Tray::show",
        [] {
            DomainWorld world;
            application::EventBus bus;
            AdHoc_Tray tray(nullptr, RoleViewModel::ofCustomer(world.repository()), bus);
            callFromIntruder([&] { tray.show(); });
        } },
    { "trays::setSettingsEntryVisible",
        [] {
            WithApplication app;
            QAction entry;
            callFromIntruder([&] { trays::setSettingsEntryVisible(&entry, false); });
        } },
    { "StartViewModel::setSessionName",
        [] {
            DomainWorld world;
            StartViewModel model(world.repository());
            callFromIntruder([&] { model.setSessionName("12345678"); });
        } },
    { "KeptSession::clear",
        [] {
            KeptSession kept;
            callFromIntruder([&] { kept.clear(); });
        } },
    { "CheckServerChangeState::currentServer",
        [] {
            DomainWorld world;
            application::AppStateMachine machine;
            CheckServerChangeState* const state
                = CheckServerChangeState::createAndAddTo(machine, world.repository(), nullptr);
            callFromIntruder([&] { state->currentServer(); });
        } },
    { "addCustomerTransitions",
        [] {
            QState machine;
            std::vector<QState*> states;
            for (int i = 0; i < 12; ++i)
                states.push_back(new QState(&machine));
            QFinalState* const final = new QFinalState(&machine);
            CustomerMachineStates const wiring { states[0], states[1], states[2], states[3], states[4], states[5],
                states[6], states[7], states[8], states[9], states[10], states[11], final };
            callFromIntruder([&] { addCustomerTransitions(wiring); });
        } },
};

HX_THREAD_RULE_TESTS(ClientThreadRule, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads, cClientCases,
    hx::test::calledFromIntruder);

#endif

} // namespace
