// Runs what a peer sends to the viewer's input control and pointer mouse: the key and mouse steps
// of a sharing home's events and of relayed viewers' requests, each call's arguments as the peer
// writes them, and the names of keys, modifiers and shapes as text. The input is a list of
// records: a kind byte, a channel byte (0: a local call, else the call arrived on channel n - 1),
// a two-byte little-endian length and that many bytes of body: a package (XML part up to its first
// zero, then the binary part) for the remote methods, words for the name readers. A clock byte in
// the kind's high bits moves the throttles' clock on.
// Oracles after every call: an event that changes the pointer state becomes the last mouse action
// with its user, one that repeats it changes nothing; a request names its user in its role with
// the channel it came over; a flushed user holds no role and no channel; only users holding a role
// keep a channel; a name read writes back as the same word.
#include "hx_test/FuzzPackage.h"

#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "time/LayerTimer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace service::remote_control;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The input control with every remote method checked against what it must leave behind.
class CheckedInputControl : public InputControlClientProxy {
public:
    void controlKeyboardRequest(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym) override
    {
        InputControlClientProxy::controlKeyboardRequest(user, pressed, character, keysym);
        check(getRequestingKeyboardUser() == user);
        checkChannel(user);
    }
    void controlMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        std::string const& creation, std::string const& comment) override
    {
        InputControlClientProxy::controlMouseRequest(user, modifiers, position, wheel, creation, comment);
        check(getRequestingMouseUser() == user);
        checkChannel(user);
    }
    void flushStateRequest(std::string const& user) override
    {
        InputControlClientProxy::flushStateRequest(user);
        // An empty role is no user's.
        check(user.empty() || (getRequestingMouseUser() != user && getRequestingKeyboardUser() != user));
        check(requestingUserChannels().count(user) == 0);
    }
    void onControlKeyboardEvent(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym) override
    {
        InputControlClientProxy::onControlKeyboardEvent(user, pressed, character, keysym);
        check(getKeyboardUserEvent() == user);
        std::ostringstream text;
        text << KeyboardAction(keysym, character, pressed, false);
    }
    void onControlMouseEvent(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        MOUSE_SHAPE_NAME shape) override
    {
        MouseAction const before = getMouse();
        std::string const beforeUser = getMouseUserEvent();
        InputControlClientProxy::onControlMouseEvent(user, modifiers, position, wheel, shape);
        MouseAction const& after = getMouse();
        if (wheel == 0 && position == before.mPos && shape == before.mShape && modifiers == before.mModifiers) {
            check(after.getCreationTime() == before.getCreationTime() && getMouseUserEvent() == beforeUser);
        } else {
            check(after.mPos == position && after.mShape == shape && after.mModifiers == modifiers
                && after.mWheel == wheel && getMouseUserEvent() == user
                && after.mSynthetic == (user == getOwnUserId()));
        }
        std::ostringstream text;
        text << after;
    }

    // Only role holders keep a channel.
    void checkRecord() const
    {
        for (auto const& [user, channel] : requestingUserChannels())
            check(user == getRequestingMouseUser() || user == getRequestingKeyboardUser());
    }

private:
    void checkChannel(std::string const& user) const
    {
        auto const channels = requestingUserChannels();
        auto const found = channels.find(user);
        check(found != channels.end() && found->second == sl::SerializationContext::PeekCurrentChannel());
    }
};

std::array<char const*, 5> const cInputControlMethods = { "controlKeyboardRequest", "controlMouseRequest",
    "flushStateRequest", "onControlKeyboardEvent", "onControlMouseEvent" };

// Each word the reader takes writes back as itself.
template <class Value> void readNames(std::string const& text)
{
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        std::istringstream one(word);
        Value value {};
        if (!(one >> value))
            continue;
        std::ostringstream out;
        out << value;
        check(out.str() == word);
    }
}

struct Fixture {
    Fixture()
        : mServer("fuzz input", false, false)
    {
        mServer->getTypeRepository()->SetType(
            { InputControlClientProxy::getStaticTypeInfo(), PointerMouseClientProxy::getStaticTypeInfo() });
    }
    sl::RPC_Server::Holder mServer;
};

void call(sl::IExternizable& target, char const* method, uint8_t const* data, size_t size, int32_t channel,
    SmartPtr<sl::TypeRepository> const& types)
{
    SmartPtr<sl::SerialScatterGather> package = hx::test::packageFromFuzzInput(data, size, channel);
    sl::XmlMessage reader;
    reader.Initialize(*package, types);
    std::vector<int32_t>& channels = sl::SerializationContext::GetSerializationContext()->mChannels;
    if (channel >= 0)
        channels.push_back(channel);
    target.localInvoke(method, reader);
    if (channel >= 0)
        channels.pop_back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
    (void)released;
    static Fixture fixture;
    SmartPtr<sl::TypeRepository> const types = fixture.mServer->getTypeRepository();
    uint64_t now = 1000;
    SmartPtr<CheckedInputControl> control(new CheckedInputControl());
    SmartPtr<PointerMouseClientProxy> pointer(new PointerMouseClientProxy());
    control->setClock([&now] { return now; });
    pointer->setClock([&now] { return now; });
    size_t at = 0;
    while (at + 4 <= size) {
        uint8_t const kind = data[at] & 0x0F;
        now += uint64_t(data[at] >> 4) * 8;
        int32_t const channel = int32_t(data[at + 1]) - 1;
        size_t const length = std::min<size_t>(data[at + 2] | (size_t(data[at + 3]) << 8), size - at - 4);
        uint8_t const* body = data + at + 4;
        at += 4 + length;
        if (kind < cInputControlMethods.size()) {
            call(*control, cInputControlMethods[kind], body, length, channel, types);
        } else if (kind == 5) {
            call(*pointer, "pointerMouseRequest", body, length, channel, types);
        } else if (kind == 6) {
            control->onSubscriberDisconnected(channel, hx::sl_ConnectionClosed);
        } else {
            std::string const text(reinterpret_cast<char const*>(body), length);
            readNames<X11>(text);
            readNames<MODIFIERS>(text);
            readNames<MOUSE_SHAPE_NAME>(text);
        }
        control->checkRecord();
    }
    return 0;
}
