#include "domainmodel/DO_Binder.h"

#include "FullLog.h"
#include "domainmodel/Identity.h"

namespace application::dm {

namespace {

using LogSignal = hx::delegate::signal<void(hx::ErrorID, std::string const&, DO_Binder::OnFailure const&)>;
using EventSignal = hx::delegate::signal<void(hx::ErrorID, std::string const&, DO_Binder::OnDone const&)>;

template <class Signal, class Function, class Then>
DO_Binder::OnFailure bindStatic(Function function, std::string const& text, Then const& then)
{
    return hx::delegate::ABind2<Signal, std::string, Then>(hx::delegate::bind(function), text, then);
}

} // namespace

DO_Binder::~DO_Binder() = default;

DO_Binder::OnFailure DO_Binder::bindLogError(
    Identity const& identity, std::string const& method, OnFailure const& onFailure)
{
    return bindStatic<LogSignal>(&DO_Binder::logError, formatOutput(identity, method), onFailure);
}

DO_Binder::OnFailure DO_Binder::bindLogWarning(
    Identity const& identity, std::string const& method, OnFailure const& onFailure)
{
    return bindStatic<LogSignal>(&DO_Binder::logWarning, formatOutput(identity, method), onFailure);
}

DO_Binder::OnFailure DO_Binder::bindLogError_w_Event(
    Identity const& identity, std::string const& method, OnDone const& onDone)
{
    return bindStatic<EventSignal>(&DO_Binder::logError_w_Event, formatOutput(identity, method), onDone);
}

std::string DO_Binder::formatOutput(Identity const& identity, std::string const& method)
{
    return "Zugriff auf Object '" + identity + "' mit der Methode '" + method + "' im Repository schlug fehl: ";
}

void DO_Binder::logError(hx::ErrorID error, std::string const& text, OnFailure const& onFailure)
{
    // The source reference is the one the line has always carried; log readers search for it.
    hx::FullLog(LogError).stream() << hx::LogPrefix { "libs/application/src/domainmodel/DO_Binder(221): P-T: $" }
                                   << text << error << std::endl;
    if (onFailure)
        onFailure(error);
}

void DO_Binder::logWarning(hx::ErrorID error, std::string const&, OnFailure const& onFailure)
{
    if (onFailure)
        onFailure(error);
}

void DO_Binder::logError_w_Event(hx::ErrorID error, std::string const& text, OnDone const& onDone)
{
    hx::FullLog(LogError).stream() << hx::LogPrefix { "libs/application/src/domainmodel/DO_Binder(229): P-T: $" }
                                   << text << error << std::endl;
    if (onDone)
        onDone();
}

} // namespace application::dm
