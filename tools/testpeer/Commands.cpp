/*
 * Collects the handlers and type getters of the registration objects into two tables shared by the
 * whole program, then splits a command line's words into name and arguments and calls the handler
 * found.
 */
#include "Commands.h"

#include <cstdio>
#include <cstdlib>

namespace testpeer {

namespace {

// Function statics: the registrations run before main, in no fixed order between files.
std::map<std::string, Handler>& commandTable()
{
    static std::map<std::string, Handler> table;
    return table;
}

std::vector<TypeGetter>& typeTable()
{
    static std::vector<TypeGetter> types;
    return types;
}

} // namespace

CommandRegistration::CommandRegistration(
    std::initializer_list<std::pair<char const*, Handler>> commands, std::initializer_list<TypeGetter> types)
{
    for (auto const& [name, handler] : commands) {
        // emplace keeps the first handler of a name, so a second registration shows only in the
        // returned flag.
        if (!commandTable().emplace(name, handler).second) {
            std::fprintf(stderr, "testpeer: command %s registered twice\n", name);
            std::abort();
        }
    }
    typeTable().insert(typeTable().end(), types.begin(), types.end());
}

// The words must hold at least the name, since front() is undefined on an empty list.
std::string runCommand(PeerLink& peer, Words const& words)
{
    auto const command = commandTable().find(words.front());
    if (command == commandTable().end())
        return errorReply(hx::sl_UnknownMethod, "unknown command " + words.front());
    // For "desktop-lock 1" the handler gets the single word "1".
    return command->second(peer, Words(words.begin() + 1, words.end()));
}

std::string refusedWithoutModel(PeerLink& peer)
{
    return peer.model().started() ? std::string() : errorReply(hx::sl_WrongState, "no model: model-start first");
}

std::vector<TypeGetter> const& registeredTypes()
{
    return typeTable();
}

} // namespace testpeer
