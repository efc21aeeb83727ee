#include "ClientSession.h"

#include "Encoders.h"
#include "VncAuth.h"

#include <cstdio>
#include <cstring>

namespace vncserver {

namespace {

constexpr uint8_t cSecurityVncAuth = 2;
constexpr char cName[] = "tvxvncserver";

uint16_t readU16(uint8_t const* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t readU32(uint8_t const* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

} // namespace

ClientSession::ClientSession(Events events, std::string const& password, Challenge const& challenge)
    : mEvents(std::move(events))
    , mChallenge(challenge)
{
    // Without the expected answer no answer is taken.
    mCanAccept = vncAuthAnswer(challenge, password, mExpected);
    if (!mCanAccept)
        std::fputs("cannot compute the answer of VNC authentication: every password fails\n", stderr);
}

void ClientSession::start(std::string const& refusal)
{
    mRefusal = refusal;
    mOutput += "RFB 003.008\n";
}

void ClientSession::fail(std::string const& reason)
{
    if (mState == State::Normal || mState == State::ClientInit || mMinor < 8) {
        mState = State::Closed;
        return;
    }
    appendU32(mOutput, uint32_t(reason.size()));
    mOutput += reason;
    mState = State::Closed;
}

bool ClientSession::receive(char const* data, size_t size)
{
    while (size > 0 && mSkip > 0 && mState == State::Normal) {
        size_t const skipped = std::min<size_t>(mSkip, size);
        mSkip -= uint32_t(skipped);
        data += skipped;
        size -= skipped;
    }
    if (mState == State::Closed)
        return false;
    mInput.append(data, size);
    size_t taken = 0;
    while (mState != State::Closed && taken < mInput.size()) {
        if (mSkip > 0) {
            size_t const skipped = std::min<size_t>(mSkip, mInput.size() - taken);
            mSkip -= uint32_t(skipped);
            taken += skipped;
            continue;
        }
        size_t const used = handle(reinterpret_cast<uint8_t const*>(mInput.data()) + taken, mInput.size() - taken);
        if (used == 0)
            break;
        taken += used;
    }
    mInput.erase(0, taken);
    return mState != State::Closed;
}

size_t ClientSession::handle(uint8_t const* data, size_t size)
{
    switch (mState) {
    case State::Version: {
        if (size < 12)
            return 0;
        int major = 0;
        int minor = 0;
        char text[13] = {};
        std::memcpy(text, data, 12);
        char end = 0;
        if (std::sscanf(text, "RFB %3d.%3d%c", &major, &minor, &end) != 3 || end != '\n' || major != 3) {
            mState = State::Closed;
            return 12;
        }
        // Versions this server does not know are served as 3.3, as the protocol says.
        mMinor = minor >= 8 ? 8 : minor == 7 ? 7 : 3;
        if (!mRefusal.empty()) {
            if (mMinor == 3)
                appendU32(mOutput, 0);
            else
                mOutput += char(0);
            appendU32(mOutput, uint32_t(mRefusal.size()));
            mOutput += mRefusal;
            mState = State::Closed;
            return 12;
        }
        if (mMinor == 3) {
            appendU32(mOutput, cSecurityVncAuth);
            mOutput.append(reinterpret_cast<char const*>(mChallenge.data()), mChallenge.size());
            mState = State::Authentication;
        } else {
            mOutput += char(1);
            mOutput += char(cSecurityVncAuth);
            mState = State::SecurityType;
        }
        return 12;
    }
    case State::SecurityType:
        if (data[0] != cSecurityVncAuth) {
            appendU32(mOutput, 1);
            fail("Security type not offered");
            return 1;
        }
        mOutput.append(reinterpret_cast<char const*>(mChallenge.data()), mChallenge.size());
        mState = State::Authentication;
        return 1;
    case State::Authentication: {
        if (size < 16)
            return 0;
        uint8_t difference = 0;
        for (size_t at = 0; at < 16; ++at)
            difference = uint8_t(difference | (data[at] ^ mExpected[at]));
        bool const accepted = difference == 0 && mCanAccept;
        if (mEvents.authenticated)
            mEvents.authenticated(accepted);
        if (!accepted) {
            appendU32(mOutput, 1);
            fail("Authentication failed");
            return 16;
        }
        appendU32(mOutput, 0);
        mState = State::ClientInit;
        return 16;
    }
    case State::ClientInit: {
        Box const screen = mEvents.screen ? mEvents.screen() : Box {};
        appendU16(mOutput, unsigned(screen.width()));
        appendU16(mOutput, unsigned(screen.height()));
        mFormat.appendTo(mOutput);
        appendU32(mOutput, sizeof cName - 1);
        mOutput += cName;
        mState = State::Normal;
        return 1;
    }
    case State::Normal:
        return handleMessage(data, size);
    case State::Closed:
        break;
    }
    return 0;
}

size_t ClientSession::handleMessage(uint8_t const* data, size_t size)
{
    switch (data[0]) {
    case 0: { // SetPixelFormat
        if (size < 20)
            return 0;
        PixelFormat const format = PixelFormat::fromWire(data + 4);
        if (!format.servable()) {
            mState = State::Closed;
            return 20;
        }
        mFormat = format;
        if (mEvents.formatChanged)
            mEvents.formatChanged();
        return 20;
    }
    case 2: { // SetEncodings
        if (size < 4)
            return 0;
        size_t const count = readU16(data + 2);
        if (size < 4 + 4 * count)
            return 0;
        ClientEncodings encodings;
        bool chosen = false;
        for (size_t at = 0; at < count; ++at) {
            auto const encoding = int32_t(readU32(data + 4 + 4 * at));
            if (!chosen && (encoding == cEncodingTight || encoding == cEncodingZrle || encoding == cEncodingRaw)) {
                encodings.preferred = encoding;
                chosen = true;
            }
            encodings.richCursor = encodings.richCursor || encoding == cEncodingRichCursor;
            encodings.pointerPosition = encodings.pointerPosition || encoding == cEncodingPointerPos;
            encodings.desktopSize = encodings.desktopSize || encoding == cEncodingDesktopSize;
            if (encoding >= cEncodingCompressLevel0 && encoding <= cEncodingCompressLevel9)
                encodings.compressLevel = encoding - cEncodingCompressLevel0;
            if (encoding >= cEncodingQualityLevel0 && encoding <= cEncodingQualityLevel9)
                encodings.qualityLevel = encoding - cEncodingQualityLevel0;
        }
        mEncodings = encodings;
        if (mEvents.formatChanged)
            mEvents.formatChanged();
        return 4 + 4 * count;
    }
    case 3: { // FramebufferUpdateRequest
        if (size < 10)
            return 0;
        Box const asked { readU16(data + 2), readU16(data + 4), readU16(data + 2) + readU16(data + 6),
            readU16(data + 4) + readU16(data + 8) };
        if (mEvents.updateRequest)
            mEvents.updateRequest(data[1] != 0, asked);
        return 10;
    }
    case 4: // KeyEvent
        if (size < 8)
            return 0;
        if (mEvents.key)
            mEvents.key(data[1] != 0, readU32(data + 4));
        return 8;
    case 5: // PointerEvent
        if (size < 6)
            return 0;
        if (mEvents.pointer)
            mEvents.pointer(data[1], readU16(data + 2), readU16(data + 4));
        return 6;
    case 6: { // ClientCutText: read past, the local clipboard is not served
        if (size < 8)
            return 0;
        mSkip = readU32(data + 4);
        return 8;
    }
    default:
        mState = State::Closed;
        return 1;
    }
}

} // namespace vncserver
