// The peer's commands: a table of command name -> handler, filled before main by one registration
// object in each command file, so that a new command is a new file and the loop stays as it is.
// A registration also names the client types its commands subscribe with, by the functions that
// give their descriptions (made in main: descriptions are not ready before it); the peer's RPC
// server knows those types only. A handler runs on the main thread, one at a time, and answers with one
// reply line (LineProtocol.h); it may block, for at most cHandlerBound, and answers sl_TimeOut then.
#pragma once

#include "LineProtocol.h"
#include "PeerLink.h"

#include "delegate/SmartPtr.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {
class TypeInfo;
} // namespace sl

namespace testpeer {

constexpr auto cHandlerBound = std::chrono::seconds(60);

// The words after the command's name, as they came.
using Handler = std::function<std::string(PeerLink& peer, Words const& arguments)>;
using TypeGetter = sl::TypeInfo const* (*)();

class CommandRegistration {
public:
    CommandRegistration(
        std::initializer_list<std::pair<char const*, Handler>> commands, std::initializer_list<TypeGetter> types = {});
};

// The key a window content is kept under with the replicas, whatever its kind.
inline std::string contentKey(std::string const& name)
{
    return "content " + name;
}

// The content a command made under the percent-encoded name `word`; null when there is none of
// that kind.
template <class Content> SmartPtr<Content> contentNamed(PeerLink& peer, std::string const& word)
{
    std::optional<std::string> const name = percentDecode(word);
    auto const found = name ? peer.replicas().find(contentKey(*name)) : peer.replicas().end();
    return found == peer.replicas().end() ? SmartPtr<Content>()
                                          : SmartPtr<Content>(dynamic_cast<Content*>(found->second.get()));
}

// The error reply when the peer's own model is not up; empty otherwise.
std::string refusedWithoutModel(PeerLink& peer);

// The command's reply; an error reply for a name nobody registered.
std::string runCommand(PeerLink& peer, Words const& words);
std::vector<TypeGetter> const& registeredTypes();

} // namespace testpeer
