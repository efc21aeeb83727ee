// One client's side of the protocol, without its socket: the handshake (version, VNC
// authentication, initialisation) and then the client's messages, read from whatever bytes arrive
// in whatever pieces. What the server answers during the handshake is appended to output(); what
// the client asks for afterwards is told to the events. A message that breaks the protocol ends the
// session (state Closed); what it still has to say stays in output() to be sent before the close.
#pragma once

#include "Geometry.h"
#include "PixelFormat.h"
#include "VncAuth.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vncserver {

constexpr int32_t cEncodingRichCursor = -239;
constexpr int32_t cEncodingPointerPos = -232;
constexpr int32_t cEncodingDesktopSize = -223;
constexpr int32_t cEncodingCompressLevel0 = -256;
constexpr int32_t cEncodingCompressLevel9 = -247;
constexpr int32_t cEncodingQualityLevel0 = -32;
constexpr int32_t cEncodingQualityLevel9 = -23;

// What the client asked for with its last SetEncodings.
struct ClientEncodings {
    int32_t preferred = 0;
    bool richCursor = false;
    bool pointerPosition = false;
    bool desktopSize = false;
    int compressLevel = 6;
    // 0-9 for Tight's JPEG, -1 when the client asked for no quality level (no loss).
    int qualityLevel = -1;
};

class ClientSession {
public:
    enum class State { Version, SecurityType, Authentication, ClientInit, Normal, Closed };
    using Challenge = VncChallenge;

    struct Events {
        // The password check's result, once per session that gets that far.
        std::function<void(bool accepted)> authenticated;
        // The picture's size and name for the server's initialisation message.
        std::function<Box()> screen;
        std::function<void(bool down, uint32_t keysym)> key;
        std::function<void(int buttons, int x, int y)> pointer;
        std::function<void(bool incremental, Box const& area)> updateRequest;
        // After a new pixel format or new encodings.
        std::function<void()> formatChanged;
    };

    ClientSession(Events events, std::string const& password, Challenge const& challenge);

    // Sends the server's version. `refusal` non-empty: the client is told that reason after the
    // version exchange and the session closes.
    void start(std::string const& refusal = {});
    // Takes bytes from the client; false once the session is closed.
    bool receive(char const* data, size_t size);

    State state() const { return mState; }
    std::string& output() { return mOutput; }
    PixelFormat const& format() const { return mFormat; }
    ClientEncodings const& encodings() const { return mEncodings; }
    Challenge const& challenge() const { return mChallenge; }

private:
    // Handles the message at the start of the input; returns the bytes it took, 0 when the input does
    // not hold all of it yet.
    size_t handle(uint8_t const* data, size_t size);
    size_t handleMessage(uint8_t const* data, size_t size);
    void fail(std::string const& reason);

    Events mEvents;
    Challenge mChallenge;
    Challenge mExpected {};
    bool mCanAccept = false;
    State mState = State::Version;
    int mMinor = 8;
    std::string mRefusal;
    std::string mInput;
    std::string mOutput;
    uint32_t mSkip = 0;
    PixelFormat mFormat;
    ClientEncodings mEncodings;
};

} // namespace vncserver
