#include "command_line/DelayedStart.h"

#include "command_line/commandLineInterface.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

namespace hx {

namespace {

char const* const cOptionName = "delayedStart";

void waitStep()
{
    threading::Sleep(1);
    threading::Sleep(1);
}

} // namespace

DelayedStart::DelayedStart(int64_t index)
    : DelayedStart(index, false)
{
}

DelayedStart::DelayedStart(int64_t index, bool waitWhenAbsent)
{
    if (commandLineInterface* cli = commandLineInterface::globalInstance())
        wait4Index(*cli, index, waitWhenAbsent);
    else if (waitWhenAbsent)
        for (;;)
            waitStep();
}

void DelayedStart::setupCommandLine(commandLineInterface& cli)
{
    // Asked of the parser itself: a remembered parser address could belong to a new parser.
    if (cli.hasArgument(cOptionName))
        return;
    cli.addArgument(cOptionName,
        "Specifies wait-points during application start. The first\n"
        "parameter specifys the index , the second, optional, an time-out in ms.\n"
        "The default value of the second argument is UNDEFINED, means waiting forever.",
        CL_MULTIPLE, cLArgInteger(), cLArgInteger(-1));
}

void DelayedStart::wait4Index(commandLineInterface& cli, int64_t index, bool waitWhenAbsent)
{
    setupCommandLine(cli);
    int32_t timeout = -1;
    bool named = false;
    {
        threading::ScopedLock guard(cli);
        for (size_t i = 0; CL_CLUSTER const* occurrence = cli.getArgumentList(cOptionName, i); ++i) {
            if (occurrence->mArgs.size() < 2 || occurrence->mArgs[0]->intValue() != index)
                continue;
            timeout = static_cast<int32_t>(occurrence->mArgs[1]->intValue());
            named = true;
            break;
        }
    }
    if (!named && !waitWhenAbsent)
        return;
    uint64_t const start = time::time_ms();
    if (timeout == -1)
        for (;;)
            waitStep();
    uint64_t const deadline = start + static_cast<uint64_t>(static_cast<int64_t>(timeout));
    do {
        waitStep();
    } while (timeout > 0 && deadline > time::time_ms());
}

} // namespace hx
