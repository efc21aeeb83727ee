// sl::JSON2TransportLayerAdapter: the top layer of a JSON channel. It carries whole JSON texts
// (objects or arrays) back to back over the byte stream below, with no framing of its own: on
// receipt it cuts each text out where its brackets close (JsonTextScanner) and hands it to the one
// registered receiver; on sending it writes each given text's bytes unchanged.
//
// A receiver call with error 0 carries exactly one complete text; a call with a non-zero error and
// an empty pointer reports the end of the channel, once (an end that came before any receiver was
// registered goes to the next one registered, after the texts received before it). Received bytes
// that do not finish a text within cMaxTextBytes, or that nest deeper than a JSON reader takes,
// close the channel with sl_UnsupportedProtocol, reported the same way.
//
// A peer that stops inside a text shows in stalledInTextMs: how long the begun text has had no
// byte more; bytes that a full delivery window leaves below count as come.
//
// Delivery window (off unless set): at most that many texts are delivered and not yet reported
// handled (textHandled), and none while cMaxUnsentBytes written are not sent yet; meanwhile the
// rest stay queued and nothing more is taken from the layer below, which then stops reading the
// peer. A server sets it so that no peer can queue more work for it than the window, however fast
// it sends, nor more answers than the bound by not reading them.
//
// Thread rule: the owner thread is the thread that constructed it (a factory's transport thread).
// Reading, scanning, delivery, resetStatistic and every call into the layers below run there
// (checked in debug builds). connect, accept, close, writeJson, registerReceiver, resetReceiver,
// setDeliveryWindow and textHandled may be called from any thread: off the owner thread they post
// themselves there, so calls from one thread keep their order and the receiver is only ever read
// and changed on the owner thread; hasSubscriber answers on any thread. The receiver runs on the
// owner thread; a receiver removed while a batch is delivered leaves the rest of the batch queued.
#pragma once

#include "transport/Channels/JsonTextScanner.h"
#include "transport/Channels/TransportLayer.h"

#include "delegate/CallBack.h"
#include "presentation/Serial.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace sl {

class JSON2TransportLayerAdapter : public hx::delegate::CallBack, public TransportLayer {
public:
    using ParseState = JsonTextScanner;
    using Receiver = std::function<void(hx::ErrorID, std::shared_ptr<std::string>)>;

    // Longest text (or run of bytes outside texts) the channel holds before it gives up.
    static constexpr size_t cMaxTextBytes = 16u << 20;
    // Under a delivery window: written bytes not sent yet beyond which no text is delivered.
    static constexpr size_t cMaxUnsentBytes = 64 * 1024;

    static JSON2TransportLayerAdapter* create();
    ~JSON2TransportLayerAdapter() override;

    void connect(SuccessCallback const& onSuccess, FailureCallback const& onFailure) override;
    void accept(SuccessCallback const& onSuccess, FailureCallback const& onFailure) override;
    void close(hx::ErrorID error) override;
    void onReadable() override;
    void onClose(hx::ErrorID error) override;

    void writeJson(std::shared_ptr<std::string> const& text);
    void registerReceiver(Receiver const& receiver);
    void resetReceiver();
    // At most `texts` delivered texts not yet handled; 0 for no bound (the default).
    void setDeliveryWindow(uint32_t texts);
    // The receiver is done with one text it was given; nothing without a window.
    void textHandled();
    // Any thread; the answer may be stale by the time the caller looks at it.
    bool hasSubscriber() const;
    // Any thread: milliseconds since the last byte came while a begun text is unfinished; else 0.
    uint64_t stalledInTextMs() const;
    void resetStatistic();

    // The inherited read of the layer below stays callable beside the private readAll() below.
    using TransportLayer::readAll;

    uint32_t bytesWritten() const { return mBytesWritten; }
    uint32_t textsWritten() const { return mTextsWritten; }
    uint32_t bytesReceived() const { return mBytesReceived; }
    uint32_t textsReceived() const { return mTextsReceived; }

private:
    JSON2TransportLayerAdapter() = default;

    void onConnected(SuccessCallback const& onSuccess);
    FailureCallback failedOpening(FailureCallback const& onFailure);
    void onWritten(hx::ErrorID error, PriorityLevel level, unsigned int bytes);
    void readAll();
    void scanForJsonMsgs();
    void tryDeliverJsonMsgs();
    bool windowIsFull() const { return mWindow != 0 && (mUnhandled >= mWindow || mUnsentBytes >= cMaxUnsentBytes); }

    hx::mem::MemoryAtomList mReadBuffer;
    std::string mTextBuffer;
    ParseState mScanner;
    std::deque<std::shared_ptr<std::string>> mReceived;
    Receiver mReceiver;
    uint32_t mBytesWritten = 0;
    uint32_t mTextsWritten = 0;
    uint32_t mBytesReceived = 0;
    uint32_t mTextsReceived = 0;
    // Held from a close until its closure: the stack keeps itself, and its factory's thread waits.
    SmartPtr<JSON2TransportLayerAdapter> mSelf;
    ClosesUnderWay::Mark mClosing;
    std::atomic<bool> mHasReceiver { false };
    // Set once the text buffer ran over its bound: nothing more is scanned.
    bool mOverflow = false;
    uint32_t mWindow = 0;
    uint32_t mUnhandled = 0;
    size_t mUnsentBytes = 0;
    std::atomic<bool> mHasWindow { false };
    // Read by stalledInTextMs on any thread.
    std::atomic<uint64_t> mLastBytesMs { 0 };
    std::atomic<bool> mInText { false };
    // The end came while no receiver was registered: reported to the next one, after the texts
    // that came before it.
    bool mEndUnreported = false;
    hx::ErrorID mEndError = hx::NoError;
};

} // namespace sl
