// Tight with JPEG: a viewer that asks for a quality level gets a photo as JPEG rectangles, which a
// real decoder (ImageMagick) and a real viewer (xtigervncviewer) show near the screen, the nearer
// and the bigger the higher the level; a viewer that asks for none, or whose pixels are 8 bits,
// gets no JPEG.
#include "VncTestHarness.h"

#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vnc_jpeg_test {

using namespace vnc_test;

uint32_t bigEndian32(uint8_t const* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// One Tight rectangle as it came: where, whether it was JPEG, and the JPEG's bytes.
struct TightRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool jpeg = false;
    std::string data;
};

// Walks one FramebufferUpdate of Tight rectangles (and the rich cursor) without decoding the zlib
// data: each piece says how long its data is. `pixelBytes` is the size of one of Tight's colours,
// `cursorBytes` that of a pixel of the cursor's image.
bool readTightUpdate(int fd, int pixelBytes, int cursorBytes, std::vector<TightRect>& rects)
{
    // Tight's compact length: 7 bits in each of the first two bytes while the top bit says more
    // follows, then 8 bits.
    auto length = [fd](size_t& value) {
        value = 0;
        uint8_t byte = 0;
        for (int shift = 0; shift < 14; shift += 7) {
            if (!readExact(fd, &byte, 1))
                return false;
            value |= size_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        if (!readExact(fd, &byte, 1))
            return false;
        value |= size_t(byte) << 14;
        return true;
    };
    auto skip = [fd](size_t size) {
        std::string ignored(size, '\0');
        return readExact(fd, ignored.data(), size);
    };
    uint8_t head[4];
    if (!readExact(fd, head, 4) || head[0] != 0)
        return false;
    for (int count = head[2] << 8 | head[3]; count > 0; --count) {
        uint8_t header[12];
        if (!readExact(fd, header, sizeof header))
            return false;
        TightRect rect { header[0] << 8 | header[1], header[2] << 8 | header[3], header[4] << 8 | header[5],
            header[6] << 8 | header[7], false, {} };
        auto const encoding = int32_t(bigEndian32(header + 8));
        size_t const area = size_t(rect.width) * size_t(rect.height);
        if (encoding == -239) {
            if (!skip(area * size_t(cursorBytes) + size_t(rect.width + 7) / 8 * size_t(rect.height)))
                return false;
            continue;
        }
        uint8_t control = 0;
        if (encoding != 7 || !readExact(fd, &control, 1))
            return false;
        size_t size = 0;
        if (control == 0x80) {
            if (!skip(size_t(pixelBytes)))
                return false;
        } else if (control == 0x90) {
            rect.jpeg = true;
            if (!length(size))
                return false;
            rect.data.resize(size);
            if (!readExact(fd, rect.data.data(), size))
                return false;
        } else if (control < 0x80) {
            size_t raw = area * size_t(pixelBytes);
            if (control & 0x40) {
                uint8_t filter = 0;
                if (!readExact(fd, &filter, 1))
                    return false;
                if (filter == 1) {
                    uint8_t colours = 0;
                    if (!readExact(fd, &colours, 1) || !skip((size_t(colours) + 1) * size_t(pixelBytes)))
                        return false;
                    raw = colours == 1 ? size_t(rect.width + 7) / 8 * size_t(rect.height) : area;
                }
            }
            if (raw < 12)
                size = raw;
            else if (!length(size))
                return false;
            if (!skip(size))
                return false;
        } else {
            return false;
        }
        rects.push_back(std::move(rect));
    }
    return true;
}

// The peak signal to noise ratio of a picture against the screen's part it stands for, in dB.
double psnr(
    std::vector<uint32_t> const& picture, std::vector<uint32_t> const& screen, int screenWidth, TightRect const& where)
{
    double squares = 0;
    for (int y = 0; y < where.height; ++y) {
        for (int x = 0; x < where.width; ++x) {
            uint32_t const got = picture[size_t(y) * size_t(where.width) + size_t(x)];
            uint32_t const shown = screen[size_t(where.top + y) * size_t(screenWidth) + size_t(where.left + x)];
            for (int shift = 0; shift < 24; shift += 8) {
                double const error = double(int(got >> shift & 0xff) - int(shown >> shift & 0xff));
                squares += error * error;
            }
        }
    }
    double const mean = squares / (3.0 * where.width * where.height);
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

class VncJpeg : public ::testing::Test {
protected:
    VncJpeg()
        : mDisplay("640x480x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    // The whole screen asked for once over a plain connection in Tight with these pseudo-encodings
    // (a quality level among them or not) and in this pixel size.
    std::vector<TightRect> fetch(int port, std::vector<int32_t> const& extra, int bitsPerPixel, bool richCursor = true)
    {
        std::vector<TightRect> rects;
        int const fd = connectTo(port);
        EXPECT_GE(fd, 0);
        if (fd < 0)
            return rects;
        EXPECT_EQ(authenticate(fd, "secret12"), "");
        if (bitsPerPixel == 8) {
            // True colour, 8 bits: red 3, green 3, blue 2.
            EXPECT_TRUE(writeAll(fd,
                std::string("\x00\x00\x00\x00\x08\x08\x00\x01\x00\x07\x00\x07\x00\x03\x05\x02\x00\x00\x00\x00", 20)));
        }
        std::vector<int32_t> const own = richCursor ? std::vector<int32_t> { 7, -239 } : std::vector<int32_t> { 7 };
        std::string encodings { '\x02', '\x00', char(0), char(own.size() + extra.size()) };
        for (int32_t const encoding : own) {
            encodings += std::string { char(uint32_t(encoding) >> 24), char(uint32_t(encoding) >> 16),
                char(uint32_t(encoding) >> 8), char(encoding) };
        }
        for (int32_t const encoding : extra) {
            encodings += std::string { char(uint32_t(encoding) >> 24), char(uint32_t(encoding) >> 16),
                char(uint32_t(encoding) >> 8), char(encoding) };
        }
        EXPECT_TRUE(writeAll(fd, encodings));
        EXPECT_TRUE(writeAll(fd, std::string("\x03\x00\x00\x00\x00\x00\x02\x80\x01\xe0", 10)));
        EXPECT_TRUE(readTightUpdate(fd, bitsPerPixel == 8 ? 1 : 3, bitsPerPixel / 8, rects));
        close(fd);
        return rects;
    }
    // A JPEG rectangle as ImageMagick decodes it, 0x00RRGGBB.
    std::vector<uint32_t> decoded(TightRect const& rect)
    {
        std::filesystem::path const jpeg = mFolder.path() / "rect.jpg";
        std::filesystem::path const rgb = mFolder.path() / "rect.rgb";
        hx::test::writeFile(jpeg, rect.data);
        if (hx::test::runTool({ "convert", "jpg:" + jpeg.string(), "-depth", "8", "rgb:" + rgb.string() }).status != 0)
            return {};
        std::string const bytes = hx::test::readFile(rgb);
        std::vector<uint32_t> pixels(bytes.size() / 3);
        for (size_t at = 0; at < pixels.size(); ++at)
            pixels[at] = uint32_t(uint8_t(bytes[3 * at])) << 16 | uint32_t(uint8_t(bytes[3 * at + 1])) << 8
                | uint8_t(bytes[3 * at + 2]);
        return pixels;
    }

    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    hx::test::TempDir mFolder;
};

TEST_F(VncJpeg, AQualityLevelGetsAPhotoAsJpegNearerAndBiggerTheHigherItIs)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(paintScreen(mFolder.path(), 640, 480));
    std::vector<uint32_t> const screen = importScreen(mFolder.path());
    ASSERT_EQ(screen.size(), 640u * 480u);
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    double lastPsnr = 0;
    size_t lastBytes = 0;
    for (int const level : { 1, 5, 8 }) {
        SCOPED_TRACE("quality level " + std::to_string(level));
        std::vector<TightRect> const rects = fetch(server.port(), { -32 + level }, 32);
        ASSERT_FALSE(rects.empty());
        double worst = 99;
        size_t bytes = 0;
        long area = 0;
        for (TightRect const& rect : rects) {
            ASSERT_TRUE(rect.jpeg) << "a photo's piece at " << rect.left << "," << rect.top << " is not JPEG";
            std::vector<uint32_t> const picture = decoded(rect);
            ASSERT_EQ(picture.size(), size_t(rect.width) * size_t(rect.height)) << "not a JPEG of its size";
            worst = std::min(worst, psnr(picture, screen, 640, rect));
            bytes += rect.data.size();
            area += long(rect.width) * rect.height;
        }
        EXPECT_EQ(area, 640L * 480L);
        EXPECT_GT(worst, 25.0);
        EXPECT_GT(worst, lastPsnr);
        EXPECT_GT(bytes, lastBytes);
        RecordProperty(
            "level" + std::to_string(level), std::to_string(worst) + " dB " + std::to_string(bytes) + " bytes");
        lastPsnr = worst;
        lastBytes = bytes;
    }
}

TEST_F(VncJpeg, NoQualityLevelOrEightBitPixelsGetNoJpeg)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(paintScreen(mFolder.path(), 640, 480));
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    struct Case {
        std::string name;
        std::vector<int32_t> extra;
        int bitsPerPixel;
    };
    for (Case const& row : std::vector<Case> {
             { "no quality level", { -250 }, 32 },
             { "8-bit pixels", { -24 }, 8 },
         }) {
        SCOPED_TRACE(row.name);
        std::vector<TightRect> const rects = fetch(server.port(), row.extra, row.bitsPerPixel);
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(std::count_if(rects.begin(), rects.end(), [](TightRect const& rect) { return rect.jpeg; }), 0);
    }
}

// A JPEG piece is made once for all viewers at the same level, but never shared from a viewer that
// sees the cursor drawn into the picture: the next viewer, which draws the cursor itself, gets
// the screen there.
TEST_F(VncJpeg, ASharedPieceHoldsNoCursorDrawnIn)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(paintScreen(mFolder.path(), 640, 480));
    ASSERT_EQ(hx::test::runTool({ "xdotool", "mousemove", "100", "100" }).status, 0);
    std::vector<uint32_t> const screen = importScreen(mFolder.path());
    ASSERT_EQ(screen.size(), 640u * 480u);
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    // The largest difference from the screen around the pointer, in one colour channel.
    auto const nearPointer = [&](std::vector<TightRect> const& rects) {
        int largest = 0;
        for (TightRect const& rect : rects) {
            std::vector<uint32_t> const picture = decoded(rect);
            if (picture.size() != size_t(rect.width) * size_t(rect.height))
                return 255;
            for (int y = std::max(rect.top, 100); y < std::min(rect.top + rect.height, 110); ++y)
                for (int x = std::max(rect.left, 100); x < std::min(rect.left + rect.width, 106); ++x)
                    for (int shift = 0; shift < 24; shift += 8)
                        largest = std::max(largest,
                            std::abs(
                                int(picture[size_t(y - rect.top) * size_t(rect.width) + size_t(x - rect.left)] >> shift
                                    & 0xff)
                                - int(screen[size_t(y) * 640 + size_t(x)] >> shift & 0xff)));
        }
        return largest;
    };
    int const drawnIn = nearPointer(fetch(server.port(), { -24 }, 32, false));
    int const apart = nearPointer(fetch(server.port(), { -24 }, 32, true));
    EXPECT_GT(drawnIn, 100) << "the cursor is not in the first viewer's picture";
    EXPECT_LT(apart, 60) << "the second viewer got the first one's cursor";
}

// xtigervncviewer asks for Tight at quality 8: its window shows the photo near the screen, and not
// pixel for pixel (it is JPEG, not the lossless picture).
TEST_F(VncJpeg, ARealViewerShowsTheJpegPicture)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(paintScreen(mFolder.path(), 640, 480));
    std::filesystem::path const screen = mFolder.path() / "screen.png";
    ASSERT_EQ(hx::test::runTool({ "import", "-window", "root", screen.string() }).status, 0);
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    hx::test::VncViewer viewer("127.0.0.1", std::to_string(server.port()), "secret12", "800x600x24",
        { "-NoJPEG=0", "-PreferredEncoding=Tight", "-QualityLevel=8" });
    ASSERT_EQ(viewer.problem(), "");
    // The window is taken until two pictures in a row are the same and show the photo (not the
    // empty window before the first update): the viewer has drawn all.
    std::filesystem::path const shown = mFolder.path() / "shown.png";
    std::filesystem::path const before = mFolder.path() / "before.png";
    std::string near;
    EXPECT_TRUE(hx::test::eventually([&] {
        std::error_code none;
        std::filesystem::copy_file(shown, before, std::filesystem::copy_options::overwrite_existing, none);
        if (!viewer.shoot(shown) || !std::filesystem::exists(before)
            || hx::test::runTool(
                   { "compare", "-metric", "AE", shown.string(), before.string(), "null:" }, { .errorsToOut = true })
                    .out
                != "0")
            return false;
        near = hx::test::runTool(
            { "compare", "-metric", "PSNR", shown.string(), screen.string(), "null:" }, { .errorsToOut = true })
                   .out;
        return std::atof(near.c_str()) > 20.0;
    })) << near;
    EXPECT_GT(std::atof(near.c_str()), 30.0) << near;
    EXPECT_EQ(near.find("inf"), std::string::npos) << "the picture is lossless";
    EXPECT_TRUE(server.alive()) << server.errors();
}

} // namespace vnc_jpeg_test
