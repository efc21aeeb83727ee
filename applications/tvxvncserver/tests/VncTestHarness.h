// What the server's tests share: the server program started on a virtual display as the program
// starts it (hx_test/VncServerChild.h), plain connections and the handshake by hand, a viewer on
// libvncclient that reads updates on a thread of its own and notes when each one ended, and a
// window that keeps changing so that there is always something to send.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"
#include "hx_test/VncServerChild.h"

#include "ClientDes.h"

#include <rfb/rfbclient.h>
#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vnc_test {

using Clock = std::chrono::steady_clock;

// A loopback port nobody listens on now, outside the range the tests' own connections take.
using hx::test::freePort;

// A plain TCP connection to the server; -1 when refused. A receive buffer size given is set before
// the connection, where it bounds the window the server may fill.
inline int connectTo(int port, int receiveBuffer = 0)
{
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Exactly `size` bytes within the wait; false when the connection ended or nothing came.
inline bool readExact(int fd, void* buffer, size_t size, int waitMs = 10000)
{
    auto* bytes = static_cast<char*>(buffer);
    auto const deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (size > 0) {
        pollfd readable { fd, POLLIN, 0 };
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&readable, 1, int(left)) != 1)
            return false;
        ssize_t const got = recv(fd, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

inline bool writeAll(int fd, std::string const& bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// The handshake of protocol 3.8 with VNC authentication and a shared-session initialisation, by
// hand; empty when the server accepted, else the reason it gave ("closed" when it gave none).
inline std::string authenticate(int fd, std::string const& password)
{
    char version[12];
    if (!readExact(fd, version, sizeof version) || !writeAll(fd, "RFB 003.008\n"))
        return "closed";
    uint8_t count = 0;
    if (!readExact(fd, &count, 1))
        return "closed";
    auto reason = [fd]() -> std::string {
        uint8_t length[4];
        if (!readExact(fd, length, 4))
            return "closed";
        std::string text(size_t(length[0]) << 24 | size_t(length[1]) << 16 | size_t(length[2]) << 8 | length[3], '\0');
        return readExact(fd, text.data(), text.size()) ? text : "closed";
    };
    if (count == 0)
        return reason();
    std::string types(count, '\0');
    unsigned char challenge[16];
    if (!readExact(fd, types.data(), count) || !writeAll(fd, std::string(1, '\2')) || !readExact(fd, challenge, 16))
        return "closed";
    char key[9] = {};
    password.copy(key, 8);
    rfbClientEncryptBytes(challenge, key);
    uint8_t result[4];
    if (!writeAll(fd, std::string(reinterpret_cast<char*>(challenge), 16)) || !readExact(fd, result, 4))
        return "closed";
    if (result[3] != 0)
        return reason();
    char init[24];
    if (!writeAll(fd, std::string(1, '\1')) || !readExact(fd, init, sizeof init))
        return "closed";
    std::string name(size_t(uint8_t(init[23])), '\0');
    return readExact(fd, name.data(), name.size()) ? "" : "closed";
}

using hx::test::VncServerChild;

// The screen (or a part of it, "WxH+L+T") as ImageMagick's import reads it from the display on
// DISPLAY, 0x00RRGGBB; the file goes into `folder`.
inline std::vector<uint32_t> importScreen(std::filesystem::path const& folder, std::string const& crop = "")
{
    std::filesystem::path const file = folder / "screen.rgb";
    std::vector<std::string> command { "import", "-window", "root" };
    if (!crop.empty())
        command.insert(command.end(), { "-crop", crop });
    command.insert(command.end(), { "-depth", "8", "rgb:" + file.string() });
    if (hx::test::runTool(command).status != 0)
        return {};
    // Read whole: a 4K screen is 25 MB.
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::filesystem::file_size(file), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    std::vector<uint32_t> pixels(bytes.size() / 3);
    for (size_t at = 0; at < pixels.size(); ++at)
        pixels[at] = uint32_t(uint8_t(bytes[3 * at])) << 16 | uint32_t(uint8_t(bytes[3 * at + 1])) << 8
            | uint8_t(bytes[3 * at + 2]);
    return pixels;
}

// A photo-like background of many colours beside sharp two-colour edges, as the root window's
// background on DISPLAY; false when a tool failed. Screens wider than 800 get a smaller photo
// scaled up (a plasma of millions of pixels takes seconds).
inline bool paintScreen(std::filesystem::path const& folder, int width, int height)
{
    int const shrink = std::max(1, width / 800);
    std::string const size = std::to_string(width) + "x" + std::to_string(height);
    std::filesystem::path const photo = folder / "photo.ppm";
    if (hx::test::runTool({ "convert", "-size", std::to_string(width / shrink) + "x" + std::to_string(height / shrink),
                              "-seed", "7", "plasma:fractal", "-resize", size + "!", "-fill", "red", "-draw",
                              "rectangle 10,10 120,60", "-fill", "blue", "-draw",
                              "rectangle " + std::to_string(width - 120) + "," + std::to_string(height - 90) + " "
                                  + std::to_string(width - 20) + "," + std::to_string(height - 10),
                              photo.string() })
            .status
        != 0)
        return false;
    // display ends with 1 after setting the root's background: the screen is what counts.
    hx::test::runTool({ "display", "-window", "root", photo.string() });
    return true;
}

// A viewer on its own thread: it asks for updates without pause, notes when each ended, and sends
// what the test queues (libvncclient's calls must not run on two threads at once).
class Viewer {
public:
    struct Options {
        std::string encodings = "tight";
        bool richCursor = false;
        std::string password = "secret12";
    };

    Viewer(int port, Options const& options)
        : mPassword(options.password)
        , mEncodings(options.encodings)
    {
        mClient = rfbGetClient(8, 3, 4);
        rfbClientSetClientData(mClient, &cTag, this);
        mClient->GetPassword = [](rfbClient* client) { return strdup(self(client)->mPassword.c_str()); };
        mClient->FinishedFrameBufferUpdate = [](rfbClient* client) { self(client)->finished(); };
        mClient->GotCursorShape = [](rfbClient* client, int xhot, int yhot, int width, int height, int bytes) {
            self(client)->gotCursor(xhot, yhot, width, height, bytes);
        };
        mClient->HandleCursorPos = [](rfbClient* client, int x, int y) -> rfbBool {
            std::lock_guard<std::recursive_mutex> const lock(self(client)->mLock);
            self(client)->mCursorX = x;
            self(client)->mCursorY = y;
            return TRUE;
        };
        mClient->appData.encodingsString = mEncodings.c_str();
        mClient->appData.useRemoteCursor = options.richCursor ? TRUE : FALSE;
        mClient->appData.enableJPEG = FALSE;
        mClient->canHandleNewFBSize = TRUE;
        free(mClient->serverHost);
        mClient->serverHost = strdup("127.0.0.1");
        mClient->serverPort = port;
        rfbClientLog = rfbClientErr = &quietLog;
        if (!rfbInitClient(mClient, nullptr, nullptr)) {
            // The library freed the client when it failed.
            mClient = nullptr;
            return;
        }
        mThread = std::thread([this] { loop(); });
    }
    ~Viewer()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mClient) {
            // The library leaves the picture and the cursor's image to its user.
            free(mClient->frameBuffer);
            free(mClient->rcSource);
            free(mClient->rcMask);
            rfbClientCleanup(mClient);
        }
    }
    Viewer(Viewer const&) = delete;
    Viewer& operator=(Viewer const&) = delete;

    bool connected() const { return mClient != nullptr; }
    bool failed() const { return mFailed; }
    // Runs on the viewer's thread, between two messages.
    void send(std::function<void(rfbClient*)> call)
    {
        std::lock_guard<std::recursive_mutex> const lock(mLock);
        mQueue.push_back(std::move(call));
    }
    int updates() const { return mUpdates; }
    // The longest time between two ends of updates (or from `since` to the first, or from the last
    // to now) after `since`.
    std::chrono::milliseconds longestGapSince(Clock::time_point since) const
    {
        std::lock_guard<std::recursive_mutex> const lock(mLock);
        Clock::time_point last = since;
        Clock::duration longest {};
        for (Clock::time_point const end : mEnds) {
            if (end < since)
                continue;
            longest = std::max(longest, end - last);
            last = end;
        }
        longest = std::max(longest, Clock::now() - last);
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    }
    // The picture as 0x00RRGGBB pixels, and its width.
    std::vector<uint32_t> picture(int& width, int& height) const
    {
        std::lock_guard<std::recursive_mutex> const lock(mLock);
        width = mClient->width;
        height = mClient->height;
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        auto const* bytes = mClient->frameBuffer;
        for (size_t at = 0; at < pixels.size(); ++at)
            pixels[at] = uint32_t(bytes[4 * at]) << 16 | uint32_t(bytes[4 * at + 1]) << 8 | bytes[4 * at + 2];
        return pixels;
    }
    struct Cursor {
        int xhot = -1;
        int yhot = -1;
        int width = 0;
        int height = 0;
        std::vector<uint32_t> rgb;
        std::vector<uint8_t> mask;
        int x = -1;
        int y = -1;
    };
    Cursor cursor() const
    {
        std::lock_guard<std::recursive_mutex> const lock(mLock);
        Cursor copy = mCursor;
        copy.x = mCursorX;
        copy.y = mCursorY;
        return copy;
    }

private:
    static void quietLog(char const*, ...) { }
    static inline int cTag = 0;
    static Viewer* self(rfbClient* client) { return static_cast<Viewer*>(rfbClientGetClientData(client, &cTag)); }

    void finished()
    {
        std::lock_guard<std::recursive_mutex> const lock(mLock);
        mEnds.push_back(Clock::now());
        ++mUpdates;
    }
    void gotCursor(int xhot, int yhot, int width, int height, int bytes)
    {
        std::lock_guard<std::recursive_mutex> const lock(mLock);
        mCursor = Cursor { xhot, yhot, width, height, {}, {} };
        for (int at = 0; at < width * height && bytes == 4; ++at) {
            uint8_t const* pixel = mClient->rcSource + 4 * at;
            mCursor.rgb.push_back(uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2]);
            mCursor.mask.push_back(mClient->rcMask[at]);
        }
        // The library takes new buffers for each shape and frees none: the copy is all we keep.
        free(mClient->rcSource);
        free(mClient->rcMask);
        mClient->rcSource = nullptr;
        mClient->rcMask = nullptr;
    }
    void loop()
    {
        while (!mStop) {
            std::vector<std::function<void(rfbClient*)>> calls;
            {
                std::lock_guard<std::recursive_mutex> const lock(mLock);
                calls.swap(mQueue);
            }
            for (auto const& call : calls)
                call(mClient);
            int const ready = WaitForMessage(mClient, 10000);
            if (ready < 0)
                break;
            if (ready > 0) {
                // The picture changes only under the lock, so a test reads it whole.
                std::lock_guard<std::recursive_mutex> const lock(mLock);
                if (!HandleRFBServerMessage(mClient))
                    break;
            }
        }
        mFailed = !mStop;
    }

    std::string mPassword;
    std::string mEncodings;
    rfbClient* mClient = nullptr;
    std::thread mThread;
    std::atomic<bool> mStop { false };
    std::atomic<bool> mFailed { false };
    std::atomic<int> mUpdates { 0 };
    mutable std::recursive_mutex mLock;
    std::vector<std::function<void(rfbClient*)>> mQueue;
    std::vector<Clock::time_point> mEnds;
    Cursor mCursor;
    int mCursorX = -1;
    int mCursorY = -1;
};

// A window (small unless told) whose colour changes every 20 ms while it lives: the screen always
// has news.
class ChangingWindow {
public:
    explicit ChangingWindow(std::string const& display, uint16_t width = 40, uint16_t height = 40)
        : mConnection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(mConnection))
            return;
        xcb_screen_t const* screen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
        mWindow = xcb_generate_id(mConnection);
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, mWindow, screen->root, 0, 0, width, height, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(mConnection, mWindow);
        mContext = xcb_generate_id(mConnection);
        xcb_create_gc(mConnection, mContext, mWindow, 0, nullptr);
        xcb_flush(mConnection);
        mThread = std::thread([this, width, height] {
            for (uint32_t colour = 0; !mStop; colour += 0x10305) {
                uint32_t const foreground = colour & 0xffffff;
                xcb_change_gc(mConnection, mContext, XCB_GC_FOREGROUND, &foreground);
                xcb_rectangle_t const all { 0, 0, width, height };
                xcb_poly_fill_rectangle(mConnection, mWindow, mContext, 1, &all);
                xcb_flush(mConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~ChangingWindow()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        xcb_disconnect(mConnection);
    }
    ChangingWindow(ChangingWindow const&) = delete;
    ChangingWindow& operator=(ChangingWindow const&) = delete;

private:
    xcb_connection_t* mConnection;
    xcb_window_t mWindow = 0;
    xcb_gcontext_t mContext = 0;
    std::atomic<bool> mStop { false };
    std::thread mThread;
};

} // namespace vnc_test
