#include "startup/Templates/StartupTemplateBase.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/Post.h"

namespace application::controller {

bool IStartupTemplate::shouldShowConsole(SmartPtr<StartupModel> const&)
{
    return false;
}

void asyncPostResult(hx::ErrorID error, OnResult const& callback)
{
    callback(error);
}

StartupTemplateBase::StartupTemplateBase() = default;

StartupTemplateBase::~StartupTemplateBase()
{
    disconnect_all();
}

void StartupTemplateBase::onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    checkThread("StartupTemplateBase::onAppPreInit");
    mModel = model;
    postResult(error, callback);
}

void StartupTemplateBase::onAppInit(hx::ErrorID error, OnResult const& callback)
{
    checkThread("StartupTemplateBase::onAppInit");
    postResult(error, callback);
}

void StartupTemplateBase::onAppRun(hx::ErrorID error, OnResult const& callback)
{
    checkThread("StartupTemplateBase::onAppRun");
    postResult(error, callback);
}

void StartupTemplateBase::onAppExit(hx::ErrorID error, OnResult const& callback)
{
    checkThread("StartupTemplateBase::onAppExit");
    postResult(error, callback);
}

void StartupTemplateBase::postResult(hx::ErrorID error, OnResult const& callback)
{
    if (!callback)
        return;
    SmartPtr<hx::delegate::Foo_w_ArgsBase> const task(hx::delegate::bind_w_args(
        std::function<void(hx::ErrorID, OnResult const&)>(&asyncPostResult), error, callback));
    if (!hx::threading::post2current(task).second)
        HX_LOG(LogError) << "a start result (" << error << ") finds no queue on this thread and is lost" << std::endl;
}

} // namespace application::controller
