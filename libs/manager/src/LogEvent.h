// hx::LogEventType: the log's hook signal, every written line with its level. The log writer emits
// it on its own thread; a slot whose owner lives on another thread gets the line posted there.
// Reached through FullLog::GetLogEvent(); kept out of FullLog.h so that logging needs no signals.
#pragma once

#include "FullLog.h"
#include "delegate/Signal.h"

#include <string>

namespace hx {

class LogEventType : public delegate::signal2<LOGGING_LEVEL, std::string const&> { };

} // namespace hx
