// The rectangle encodings a client may choose: raw, Tight (fill, two-colour, palette and
// full-colour rectangles, each over its own zlib stream, and JPEG rectangles for many colours where
// the client asked for a quality level) and ZRLE. An encoder belongs to one client: its zlib
// streams run for the life of the connection, as the protocol has it.
#pragma once

#include "Geometry.h"
#include "JpegCache.h"
#include "PixelFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace vncserver {

constexpr int32_t cEncodingRaw = 0;
constexpr int32_t cEncodingTight = 7;
constexpr int32_t cEncodingZrle = 16;

// Screen pixels of one rectangle: `pixels` is its top left, rows `stride` pixels apart.
struct PixelRect {
    uint32_t const* pixels = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;

    uint32_t const* row(int y) const { return pixels + size_t(y) * size_t(stride); }
};

// A persistent deflate stream whose every output ends on a byte boundary (a sync flush).
class DeflateStream {
public:
    DeflateStream() = default;
    ~DeflateStream();
    DeflateStream(DeflateStream const&) = delete;
    DeflateStream& operator=(DeflateStream const&) = delete;

    // Appends the compressed form of the bytes to out; false when zlib fails.
    bool compress(std::string const& bytes, int level, std::string& out);

private:
    z_stream mStream {};
    bool mOpen = false;
    int mLevel = -1;
};

class Encoder {
public:
    virtual ~Encoder() = default;
    // The rectangles that `where` goes out as, in order, together exactly `where`: pieces small
    // enough for every decoder, and for a big change the first ones on their way while the rest
    // are encoded.
    virtual std::vector<Box> split(Box const& where) const = 0;
    // Appends one rectangle (header and data), one of split()'s, whose pixels `pixels` holds;
    // false when the encoder failed and the connection cannot go on.
    virtual bool encode(PixelRect const& pixels, Box const& where, PixelTranslator const& translator, std::string& out)
        = 0;
    // The client's compression level, 0-9.
    void setLevel(int level) { mLevel = level; }
    // The client's JPEG quality level, 0-9, or -1: it asked for none and gets no loss.
    void setQuality(int level) { mQuality = level; }
    // Where JPEG rectangles of the picture are shared with other clients' encoders; null where the
    // pixels are not the picture's (the cursor drawn in).
    void setJpegCache(JpegCache* cache) { mJpegCache = cache; }

protected:
    int mLevel = 6;
    int mQuality = -1;
    JpegCache* mJpegCache = nullptr;
};

std::unique_ptr<Encoder> makeEncoder(int32_t encoding);

// A rectangle header: position, size and encoding.
void appendRectHeader(std::string& out, Box const& where, int32_t encoding);
void appendU16(std::string& out, unsigned value);
void appendU32(std::string& out, uint32_t value);

} // namespace vncserver
