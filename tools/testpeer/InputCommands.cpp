// The remote-control commands: the peer holds the homes of an input control and of a pointer mouse,
// as the sharing side of a session does, and tells the test what our proxies asked of them.
//   input-home <name>                     -> ok once an input-control home <name> is on the peer
//   pointer-home <name>                   -> ok once a pointer-mouse home <name> is on the peer
//   input-next <home>                     -> ok <method> <argument>... of the next request the home
//       received, in arrival order: texts percent-encoded, numbers in decimal, a point as x and y
//   input-mouse-event <home> <user> <modifiers> <x> <y> <wheel> <shape>  -> ok once the home sent
//       onControlMouseEvent to its subscribers
//   input-keyboard-event <home> <user> <pressed 0|1> <character> <keysym>  -> ok once the home sent
//       onControlKeyboardEvent to its subscribers
// Words are percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "remote_control/InputControlRMI.h"
#include "remote_control/PointerMouseRMI.h"
#include "transport/Url.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace testpeer {

namespace {

using service::remote_control::InputControlRMI;
using service::remote_control::KeyboardAction;
using service::remote_control::MODIFIERS;
using service::remote_control::MOUSE_SHAPE_NAME;
using service::remote_control::MouseAction;
using service::remote_control::PointerMouseRMI;

// The requests a home received, as reply words; filled on whichever thread delivers them.
class Heard {
public:
    void add(std::string const& words)
    {
        std::lock_guard lock(mMutex);
        mRequests.push_back(words);
        mChanged.notify_all();
    }
    std::optional<std::string> next()
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cHandlerBound, [this] { return !mRequests.empty(); }))
            return std::nullopt;
        std::string words = mRequests.front();
        mRequests.pop_front();
        return words;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::string> mRequests;
};

std::string pointWords(hx::Point const& position)
{
    return std::to_string(position.x) + " " + std::to_string(position.y);
}

// The sharing side's input control: it takes every request as it comes and reports its events to
// every subscriber.
class InputControlServer : public InputControlRMI {
    SL_REMOTE_REFLECTION(InputControlServer, InputControlRMI)

public:
    explicit InputControlServer(std::string const& name)
        : InputControlRMI(name)
    {
    }
    void controlKeyboardRequest(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym) override
    {
        mHeard.add("controlKeyboardRequest " + sl::escapeString(user) + " " + (pressed ? "1 " : "0 ")
            + std::to_string(character) + " " + std::to_string(keysym));
    }
    void controlMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        std::string const& creation, std::string const& comment) override
    {
        mHeard.add("controlMouseRequest " + sl::escapeString(user) + " " + std::to_string(modifiers) + " "
            + pointWords(position) + " " + std::to_string(wheel) + " " + sl::escapeString(creation) + " "
            + sl::escapeString(comment));
    }
    void flushStateRequest(std::string const& user) override
    {
        mHeard.add("flushStateRequest " + sl::escapeString(user));
    }
    void onControlKeyboardEvent(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym) override
    {
        setKeyboardEvent(user, KeyboardAction(keysym, character, pressed, false));
        remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlKeyboardEvent, user, pressed, character, keysym);
    }
    void onControlMouseEvent(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        MOUSE_SHAPE_NAME shape) override
    {
        setMouseEvent(user, MouseAction(modifiers, position, wheel, shape, false));
        remoteInvoke(
            sl::AddressLabel(), &InputControlRMI::onControlMouseEvent, user, modifiers, position, wheel, shape);
    }

    Heard mHeard;
};

void InputControlServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

class PointerMouseServer : public PointerMouseRMI {
    SL_REMOTE_REFLECTION(PointerMouseServer, PointerMouseRMI)

public:
    explicit PointerMouseServer(std::string const& name) { registerAs(name); }
    void pointerMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position,
        std::string const& creation, std::string const& comment) override
    {
        mHeard.add("pointerMouseRequest " + sl::escapeString(user) + " " + std::to_string(modifiers) + " "
            + pointWords(position) + " " + sl::escapeString(creation) + " " + sl::escapeString(comment));
    }

    Heard mHeard;
};

void PointerMouseServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

template <class T> T* homeNamed(PeerLink& peer, std::optional<std::string> const& name)
{
    if (!name)
        return nullptr;
    auto const found = peer.replicas().find(*name);
    return found == peer.replicas().end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

template <class T> std::optional<T> number(Words const& arguments, size_t index)
{
    if (index >= arguments.size())
        return std::nullopt;
    std::string const& word = arguments[index];
    T value {};
    auto const [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> argument(Words const& arguments, size_t index)
{
    return index < arguments.size() ? percentDecode(arguments[index]) : std::nullopt;
}

template <class Home> std::string makeHome(PeerLink& peer, Words const& arguments, char const* usage)
{
    std::optional<std::string> const name = arguments.size() == 1 ? argument(arguments, 0) : std::nullopt;
    if (!name)
        return errorReply(hx::hx_WrongParameter, usage);
    if (peer.replicas().count(*name))
        return errorReply(hx::hx_WrongParameter, "the local name " + *name + " is taken");
    SmartPtr<Home> home(new Home(*name));
    if (!peer.server().assignObject(home.get()))
        return errorReply(hx::sl_WrongState, "the peer's server did not take " + *name);
    peer.replicas().emplace(*name, home);
    return okReply();
}

std::string inputHome(PeerLink& peer, Words const& arguments)
{
    return makeHome<InputControlServer>(peer, arguments, "usage: input-home <name>");
}

std::string pointerHome(PeerLink& peer, Words const& arguments)
{
    return makeHome<PointerMouseServer>(peer, arguments, "usage: pointer-home <name>");
}

std::string next(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 1 ? argument(arguments, 0) : std::nullopt;
    Heard* heard = nullptr;
    if (auto* input = homeNamed<InputControlServer>(peer, name))
        heard = &input->mHeard;
    else if (auto* pointer = homeNamed<PointerMouseServer>(peer, name))
        heard = &pointer->mHeard;
    if (!heard)
        return errorReply(hx::hx_WrongParameter, "usage: input-next <home>, made before");
    std::optional<std::string> const request = heard->next();
    if (!request)
        return errorReply(hx::sl_TimeOut, "no request reached " + *name);
    return okReply(*request);
}

std::string mouseEvent(PeerLink& peer, Words const& arguments)
{
    auto* home = homeNamed<InputControlServer>(peer, argument(arguments, 0));
    std::optional<std::string> const user = argument(arguments, 1);
    auto const modifiers = number<uint32_t>(arguments, 2);
    auto const x = number<int>(arguments, 3);
    auto const y = number<int>(arguments, 4);
    auto const wheel = number<int>(arguments, 5);
    auto const shape = number<uint32_t>(arguments, 6);
    if (arguments.size() != 7 || !home || !user || !modifiers || !x || !y || !wheel || !shape)
        return errorReply(
            hx::hx_WrongParameter, "usage: input-mouse-event <home> <user> <modifiers> <x> <y> <wheel> <shape>");
    home->onControlMouseEvent(*user, MODIFIERS(*modifiers), hx::Point { *x, *y }, *wheel, MOUSE_SHAPE_NAME(*shape));
    return okReply();
}

std::string keyboardEvent(PeerLink& peer, Words const& arguments)
{
    auto* home = homeNamed<InputControlServer>(peer, argument(arguments, 0));
    std::optional<std::string> const user = argument(arguments, 1);
    auto const pressed = number<int>(arguments, 2);
    auto const character = number<uint32_t>(arguments, 3);
    auto const keysym = number<uint32_t>(arguments, 4);
    if (arguments.size() != 5 || !home || !user || !pressed || *pressed < 0 || *pressed > 1 || !character || !keysym)
        return errorReply(
            hx::hx_WrongParameter, "usage: input-keyboard-event <home> <user> <pressed 0|1> <character> <keysym>");
    home->onControlKeyboardEvent(*user, *pressed == 1, *character, *keysym);
    return okReply();
}

CommandRegistration const cInputCommands({ { "input-home", inputHome }, { "pointer-home", pointerHome },
    { "input-next", next }, { "input-mouse-event", mouseEvent }, { "input-keyboard-event", keyboardEvent } });

} // namespace

} // namespace testpeer
