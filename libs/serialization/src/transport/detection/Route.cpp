#include "transport/detection/Route.h"

#include "FullLog.h"

#include <ostream>

namespace sl {

Route::Route()
    : mUrl(std::string())
{
    resetToDefault();
}

Route::Route(hx::ErrorID error)
    : Route()
{
    mLastError = error;
}

void Route::resetToDefault()
{
    mMode = UNDEFINED_MODE;
    mLastError = hx::NoError;
    mUrl.set(std::string());
}

std::ostream& operator<<(std::ostream& out, Route const& route)
{
    out << "Route : " << std::endl;
    out << "      URL : " << hx::tab << route.mUrl.toString() << std::endl;
    out << "     Mode : " << hx::tab << route.mMode << std::endl;
    out << "    Proxy : ";
    hx::FullLog::incTab(1);
    out << route.mProxy;
    hx::FullLog::incTab(-1);
    out << std::endl;
    return out << "LastError : " << hx::tab << route.mLastError;
}

} // namespace sl
