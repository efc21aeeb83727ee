// service::VncViewerRecord: the VNC viewer's side of one RFB connection at a time, over a client
// record of libvncclient. It opens the connection (handshake, authentication, first allocation,
// first update request), handles one server message at a time and closes, and sends key, pointer
// and cut-text messages. The library's hooks draw every updated rectangle into the image, keep the
// server's cut text and report the frame-buffer size, updated rectangles and the cursor position
// through the events given at construction.
//
// The library frees its record itself when an attempt fails, so a record is made for every
// attempt and the hooks find this object through the record's client data.
//
// Threads: open and close on one thread at a time, handleMessage on the thread that runs the
// message loop; the events run on those threads. The image handle and its painter are guarded by
// one lock, the cut text by another; sends from any thread and the message handling (which sends
// the next update request) take the sending lock, so messages never interleave on the socket.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct _rfbClient;

namespace service {

class VncViewerRecord {
public:
    struct Events {
        // A new frame buffer of this size has been allocated (and a new image made for it).
        std::function<void(int width, int height)> sizeChanged;
        // This rectangle has been drawn into the image.
        std::function<void(QRect const& rect)> surfaceChanged;
        std::function<void(int x, int y)> cursorMoved;
    };

    explicit VncViewerRecord(Events events);
    ~VncViewerRecord();
    VncViewerRecord(VncViewerRecord const&) = delete;
    VncViewerRecord& operator=(VncViewerRecord const&) = delete;

    // Connects to "server:port", close-on-exec, and runs the handshake, answering a VNC
    // authentication with `password` (its first 8 characters count). False when any step fails;
    // nothing stays open.
    bool open(std::string const& address, std::string const& password);
    // The same over a socket already connected to a server; the record owns it from here on.
    bool openOnSocket(int socket, std::string const& password);
    bool isOpen() const;
    // Waits up to `microseconds` for server data: negative on a failure, 0 when none came.
    int waitForMessage(unsigned microseconds);
    // Reads and handles one server message; false when the server closed or sent a bad one.
    bool handleMessage();
    // Frees the frame buffer and the library's connection; the image stays.
    void close();

    // Without an open connection these send nothing.
    void sendKey(uint32_t keysym, bool down);
    void sendPointer(int x, int y, int buttonMask);
    void sendCutText(std::string const& text);

    // A copy of the current picture, taken under the lock: the message loop may draw into the
    // image itself at any moment. Empty before the first allocation.
    std::shared_ptr<QImage> image() const;
    std::string remoteCutText() const;

private:
    bool initialise(_rfbClient* record, std::string const& password);
    static VncViewerRecord* self(_rfbClient* record);
    static int8_t mallocFrameBuffer(_rfbClient* record);
    static void gotFrameBufferUpdate(_rfbClient* record, int x, int y, int w, int h);
    static void gotCutText(_rfbClient* record, char const* text, int length);
    static int8_t handleCursorPos(_rfbClient* record, int x, int y);
    static char* getPassword(_rfbClient* record);

    Events mEvents;
    // Guards mRecord against sends from other threads while the connection opens, runs or closes.
    mutable std::mutex mSendLock;
    _rfbClient* mRecord = nullptr;
    int8_t (*mDefaultMallocFrameBuffer)(_rfbClient*) = nullptr;
    std::string mPassword;
    mutable std::mutex mImageLock;
    std::shared_ptr<QImage> mImage;
    std::unique_ptr<QPainter> mPainter;
    mutable std::mutex mCutTextLock;
    std::string mCutText;
};

} // namespace service
