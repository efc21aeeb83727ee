// Fakes of the start chain's seams: a start template whose steps report what the test scripts
// (or nothing), libraries that only record their start and release, and a model that already
// holds its configuration and such a template, so the start-up controller runs the fake. Every
// step, report and library call goes into one event list, in the order it happened, so a test
// reads the whole chain at once.
#pragma once

#include "startup/Controller/ApplicationStartupController.h"
#include "startup/Controller/StartupModel.h"
#include "startup/Templates/StartupTemplateBase.h"

#include "manager.h"
#include "threading/ThreadObj.h"

#include <functional>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace application::test {

using controller::OnResult;

struct ScriptedTemplate : controller::StartupTemplateBase {
    // What each step reports; nothing when empty.
    std::optional<hx::ErrorID> preInit = hx::NoError;
    std::optional<hx::ErrorID> init = hx::NoError;
    std::optional<hx::ErrorID> run = hx::NoError;
    std::optional<hx::ErrorID> exit = hx::NoError;
    // How a step reports; the base's deferred report unless a test replaces it.
    std::function<void(hx::ErrorID, OnResult const&)> report = &StartupTemplateBase::postResult;

    std::vector<std::string>* events = nullptr;
    // The thread each step ran on, by step name.
    std::vector<std::pair<std::string, pthread_t>> threads;

    void onAppPreInit(hx::ErrorID error, SmartPtr<controller::StartupModel> const& model, OnResult const& done) override
    {
        mModel = model;
        step("preInit", error, preInit, done);
    }
    void onAppInit(hx::ErrorID error, OnResult const& done) override { step("init", error, init, done); }
    void onAppRun(hx::ErrorID error, OnResult const& done) override { step("run", error, run, done); }
    void onAppExit(hx::ErrorID error, OnResult const& done) override { step("exit", error, exit, done); }

private:
    void step(
        std::string const& name, hx::ErrorID error, std::optional<hx::ErrorID> const& result, OnResult const& done)
    {
        events->push_back(name + " " + std::to_string(int(error)));
        threads.emplace_back(name, pthread_self());
        if (result)
            report(*result, done);
    }
};

// Three libraries that record their start and release in `events`.
inline controller::StartupLibraries recordingLibraries(std::vector<std::string>& events)
{
    controller::StartupLibraries libraries;
    for (char const* name : { "first", "second", "third" }) {
        libraries.push_back({ name,
            [&events, name] {
                events.push_back(std::string("start ") + name);
                return hx::NoError;
            },
            [&events, name] {
                events.push_back(std::string("release ") + name);
                return hx::NoError;
            } });
    }
    return libraries;
}

// A model that holds its configuration and the template already: lazyInit keeps them.
inline SmartPtr<controller::StartupModel> modelWith(SmartPtr<controller::IStartupTemplate> const& steps)
{
    SmartPtr<controller::StartupModel> model(new controller::StartupModel("--StartMode AsClient", vorna::cNoStartMode));
    model->mStartModeConfig = new vorna::VornaStartModeConfig();
    model->mStartupTemplate = steps;
    return model;
}

// Runs the calling (main) thread's queue until `done` holds, at most 10 s; whether it did.
inline bool runMainQueueUntil(std::function<bool()> const& done)
{
    return hx::threading::runTasksUntil(done, 10000);
}

} // namespace application::test
