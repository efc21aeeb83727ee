#include "ApplicationLibrary.h"
#include "threading/MainThreadCheck.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource functions in the enclosing namespace: the global one.
static void registerApplicationResources()
{
    Q_INIT_RESOURCE(application);
}

static void unregisterApplicationResources()
{
    Q_CLEANUP_RESOURCE(application);
}

namespace application {

bool InitializeApplication()
{
    HX_CHECK_MAIN_THREAD("application::InitializeApplication");
    registerApplicationResources();
    return true;
}

bool ReleaseApplication()
{
    HX_CHECK_MAIN_THREAD("application::ReleaseApplication");
    unregisterApplicationResources();
    return true;
}

} // namespace application
