// application::controller::IStartupTemplate: what the program does in one start mode, as the four
// steps of the start chain that the start-up controller runs: pre-initialisation, initialisation,
// run and exit. Each step gets the ErrorID the chain has gathered (0 for the first two, the
// gathered error for the run step, the final error for the exit step) and reports its own result
// only through the callback it is given, never by a return value.
//
// Reference counted; the start-up model holds the template of its start mode. Created and called
// on the main thread.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <functional>

namespace application::controller {

class StartupModel;

// The result callback of every start step.
using OnResult = std::function<void(hx::ErrorID)>;

class IStartupTemplate : public hx::smart_ptr::Obj {
public:
    ~IStartupTemplate() override = default;

    // The first step; the template keeps the model from here on.
    virtual void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) = 0;
    // Runs only after the first step reported 0.
    virtual void onAppInit(hx::ErrorID error, OnResult const& callback) = 0;
    // Runs after the second step, whatever it reported; `error` is the chain's gathered error.
    virtual void onAppRun(hx::ErrorID error, OnResult const& callback) = 0;
    // Runs once at the end with the program's final error; a report that never comes is waited
    // for only a bounded time.
    virtual void onAppExit(hx::ErrorID error, OnResult const& callback) = 0;
    // Whether the process needs a console window; none does here.
    virtual bool shouldShowConsole(SmartPtr<StartupModel> const& model);
};

} // namespace application::controller
