#include "remote_control/local/InputControlLCI.h"

#include "remote_control/local/InputControlLCI_unix.h"

#include "LogTiming.h"
#include "ServiceLayer.h"
#include "threading/Lockable.h"

#include <mutex>

namespace service::remote_control {

std::atomic<int32_t> InputControlLCI::mInstances { 0 };

namespace {

InputControlLCI* gSingleton = nullptr;
hx::threading::Lockable gCreateLock;

} // namespace

InputControlLCI::InputControlLCI()
{
    ++mInstances;
}

InputControlLCI::~InputControlLCI()
{
    --mInstances;
}

InputControlLCI* InputControlLCI::create()
{
    return new InputControlLCI_unix();
}

InputControlLCI* InputControlLCI::getSingleton()
{
    std::lock_guard lock(gCreateLock);
    // The layer counts itself released before it sends its notices: no instance is made anew then.
    if (!gSingleton && service::IsServiceLayerInitialized()) {
        gSingleton = create();
        service::getServiceLifetimeEvent()->connect(gSingleton, &InputControlLCI::onShutdown);
    }
    return gSingleton;
}

void InputControlLCI::onShutdown(LAYER_LIFETIME lifetime)
{
    if (lifetime != LAYER_RELEASE_BEGINS)
        return;
    hx::addLogTiming(hx::SHUT_DOWN, "", 2,
        MakeMSVCLikeFuncAndLine("void service::remote_control::InputControlLCI::onShutdown(LAYER_LIFETIME)", 43)
            + " - InputControlLCI::onShutdown");
    InputControlLCI* taken = nullptr;
    {
        std::lock_guard lock(gCreateLock);
        std::swap(taken, gSingleton);
    }
    if (taken) {
        service::getServiceLifetimeEvent()->disconnect(this);
        delete taken;
    }
}

} // namespace service::remote_control
