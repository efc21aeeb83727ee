// application::controller::StartupTemplateBase: the base of every start template. Its steps only
// pass the ErrorID they receive on; a template overrides the steps it needs. Every result goes
// through postResult, which delivers it on a later turn of the calling thread's queue, never
// inside the call, so a step has always returned before the controller begins the next one.
//
// Bound to the thread that creates it (the main thread); every step checks that in debug builds.
#pragma once

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "startup/Controller/StartupModel.h"
#include "startup/Templates/IStartupTemplate.h"

namespace application::controller {

// Calls the callback with the ErrorID: the task that postResult posts.
void asyncPostResult(hx::ErrorID error, OnResult const& callback);

class StartupTemplateBase : public IStartupTemplate, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    StartupTemplateBase();
    ~StartupTemplateBase() override;

    // Keeps the model, then reports `error`.
    void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) override;
    void onAppInit(hx::ErrorID error, OnResult const& callback) override;
    void onAppRun(hx::ErrorID error, OnResult const& callback) override;
    void onAppExit(hx::ErrorID error, OnResult const& callback) override;

    // Queues the call of `callback` with `error` on the calling thread; an empty callback is dropped.
    static void postResult(hx::ErrorID error, OnResult const& callback);

    // Empty until onAppPreInit.
    SmartPtr<StartupModel> mModel;
};

} // namespace application::controller
