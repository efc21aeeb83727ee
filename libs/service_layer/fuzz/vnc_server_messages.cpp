// Feeds a hostile VNC server's bytes to the viewer's record: a fixed handshake (version 3.8, no
// security, a frame buffer whose size the first two input bytes pick), then the rest of the input
// as server messages, handled one by one as the viewer's message loop does, until the record
// refuses one or the bytes end.
// Oracles: nothing is read or written out of bounds (the sanitizers); every rectangle the record
// reports lies inside the frame buffer it announced last; the picture has that size.
#include "remoteAccess/vnc/VncViewerRecord.h"

#include <rfb/rfbclient.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void quiet(char const*, ...)
{
}

// Server messages beyond this would fill the socket's buffer before the record reads them.
size_t const cMaxMessages = 60000;

std::string handshake(int width, int height)
{
    std::string bytes = "RFB 003.008\n";
    bytes += std::string("\x01\x01", 2); // one security type: none
    bytes += std::string(4, '\0'); // security result: accepted
    bytes += char(width >> 8);
    bytes += char(width);
    bytes += char(height >> 8);
    bytes += char(height);
    // 32 bits per pixel, depth 24, little-endian true colour, maxima 255, shifts 16, 8, 0.
    bytes += std::string("\x20\x18\x00\x01\x00\xff\x00\xff\x00\xff\x10\x08\x00\x00\x00\x00", 16);
    bytes += std::string("\x00\x00\x00\x04", 4);
    bytes += "fuzz";
    return bytes;
}

// What the record sends (pixel format, encodings, update requests) is read away, so it never blocks.
void drain(int socket)
{
    char sink[4096];
    while (read(socket, sink, sizeof sink) > 0) { }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    rfbClientLog = rfbClientErr = &quiet;
    if (size < 2 || size - 2 > cMaxMessages)
        return 0;
    int width = 1 + data[0] % 64;
    int height = 1 + data[1] % 64;
    int ends[2];
    check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    std::string const bytes = handshake(width, height) + std::string(reinterpret_cast<char const*>(data) + 2, size - 2);
    check(write(ends[1], bytes.data(), bytes.size()) == ssize_t(bytes.size()));
    shutdown(ends[1], SHUT_WR);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);

    service::VncViewerRecord record(service::VncViewerRecord::Events {
        .sizeChanged =
            [&](int w, int h) {
                width = w;
                height = h;
            },
        .surfaceChanged =
            [&](QRect const& rect) {
                check(rect.left() >= 0 && rect.top() >= 0 && rect.right() < width && rect.bottom() < height);
            },
        .cursorMoved = [](int, int) {},
    });
    if (record.openOnSocket(ends[0], "")) {
        while (record.waitForMessage(0) > 0 && record.handleMessage())
            drain(ends[1]);
        record.close();
        std::shared_ptr<QImage> const image = record.image();
        check(image && image->width() == width && image->height() == height);
    }
    close(ends[1]);
    return 0;
}
