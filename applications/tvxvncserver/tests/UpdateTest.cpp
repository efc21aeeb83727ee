// What a request gets: a non-incremental one all of its area in one update, on screens up to
// 3840x2160, and vncsnapshot, which keeps the first update, the whole screen; a viewer that keeps up
// each whole change of the screen in one incremental update; a viewer that takes its bytes slowly
// the changes in parts, each in a bounded time, all of the screen in turn.
#include "Geometry.h"
#include "VncTestHarness.h"
#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

namespace vnc_update_test {

using namespace vnc_test;
using vncserver::Box;

std::string u16(unsigned value)
{
    return { char(value >> 8), char(value) };
}

// Raw pixels and the rich cursor (so that the cursor is not drawn into the picture).
std::string rawEncodings()
{
    return std::string("\x02\x00\x00\x02", 4) + std::string("\x00\x00\x00\x00", 4) + std::string("\xff\xff\xff\x11", 4);
}

std::string updateRequest(bool incremental, Box const& area)
{
    return std::string { '\x03', char(incremental ? 1 : 0) } + u16(unsigned(area.left)) + u16(unsigned(area.top))
        + u16(unsigned(area.width())) + u16(unsigned(area.height()));
}

// Reads a connection's bytes, at most `bytesPerSecond` on average when that is not 0: a viewer on
// a slow line.
class UpdateReader {
public:
    UpdateReader(int fd, double bytesPerSecond = 0)
        : mFd(fd)
        , mRate(bytesPerSecond)
        , mStart(Clock::now())
    {
    }
    bool read(void* buffer, size_t size)
    {
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0) {
            size_t const chunk = mRate > 0 ? std::min<size_t>(size, 16384) : size;
            if (!readExact(mFd, bytes, chunk))
                return false;
            bytes += chunk;
            size -= chunk;
            mTotal += chunk;
            if (mRate > 0)
                std::this_thread::sleep_until(
                    mStart + std::chrono::microseconds(int64_t(double(mTotal) * 1e6 / mRate)));
        }
        return true;
    }

    // One FramebufferUpdate in raw pixels (the server's own 32-bit form), drawn into `picture` of
    // the screen's width; its pixel rectangles go to `rects`. False on anything else.
    bool update(std::vector<uint32_t>& picture, int width, std::vector<Box>& rects)
    {
        rects.clear();
        uint8_t head[4];
        if (!read(head, 4) || head[0] != 0)
            return false;
        int const count = head[2] << 8 | head[3];
        for (int at = 0; at < count; ++at) {
            uint8_t rect[12];
            if (!read(rect, sizeof rect))
                return false;
            Box const box { rect[0] << 8 | rect[1], rect[2] << 8 | rect[3],
                (rect[0] << 8 | rect[1]) + (rect[4] << 8 | rect[5]),
                (rect[2] << 8 | rect[3]) + (rect[6] << 8 | rect[7]) };
            int32_t const encoding
                = int32_t(uint32_t(rect[8]) << 24 | uint32_t(rect[9]) << 16 | uint32_t(rect[10]) << 8 | rect[11]);
            size_t const area = size_t(box.width()) * size_t(box.height());
            if (encoding == -239) {
                // The cursor's pixels and mask, not part of the picture.
                std::string skipped(area * 4 + size_t(box.width() + 7) / 8 * size_t(box.height()), '\0');
                if (!read(skipped.data(), skipped.size()))
                    return false;
                continue;
            }
            if (encoding != 0 || box.right > width || size_t(box.bottom) * size_t(width) > picture.size())
                return false;
            // Little-endian 0x00RRGGBB, as the picture holds them on this machine.
            for (int y = 0; y < box.height(); ++y)
                if (!read(picture.data() + size_t(box.top + y) * size_t(width) + size_t(box.left),
                        size_t(box.width()) * 4))
                    return false;
            rects.push_back(box);
        }
        return true;
    }

private:
    int mFd;
    double mRate;
    Clock::time_point mStart;
    size_t mTotal = 0;
};

// The pixels of `area` that no rectangle covers, counted row by row.
long uncovered(std::vector<Box> const& rects, Box const& area)
{
    long missing = 0;
    std::vector<std::pair<int, int>> spans;
    for (int y = area.top; y < area.bottom; ++y) {
        spans.clear();
        for (Box const& rect : rects)
            if (rect.top <= y && y < rect.bottom)
                spans.emplace_back(std::max(rect.left, area.left), std::min(rect.right, area.right));
        std::sort(spans.begin(), spans.end());
        int reached = area.left;
        for (auto const& [left, right] : spans) {
            missing += std::max(0, left - reached);
            reached = std::max(reached, right);
        }
        missing += std::max(0, area.right - reached);
    }
    return missing;
}

// A connection that has done the handshake and asked for raw pixels.
struct RawConnection {
    explicit RawConnection(int port, int receiveBuffer = 0)
        : fd(connectTo(port, receiveBuffer))
    {
    }
    ~RawConnection()
    {
        if (fd >= 0)
            close(fd);
    }
    RawConnection(RawConnection const&) = delete;
    RawConnection& operator=(RawConnection const&) = delete;
    bool open() { return fd >= 0 && authenticate(fd, "secret12").empty() && writeAll(fd, rawEncodings()); }

    int fd;
};

TEST(VncUpdate, ANonIncrementalRequestGetsAllOfItsAreaInOneUpdate)
{
    struct Case {
        int width;
        int height;
        Box asked;
    };
    for (Case const& row : {
             Case { 1024, 768, { 0, 0, 1024, 768 } },
             Case { 1024, 768, { 100, 50, 900, 700 } },
             Case { 3840, 2160, { 0, 0, 3840, 2160 } },
         }) {
        std::string const size = std::to_string(row.width) + "x" + std::to_string(row.height);
        SCOPED_TRACE(size + " asked " + std::to_string(row.asked.width()) + "x" + std::to_string(row.asked.height()));
        hx::test::VirtualDisplay display(size + "x24");
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        hx::test::ScopedEnv onDisplay("DISPLAY", display.name().c_str());
        hx::test::TempDir folder;
        ASSERT_TRUE(paintScreen(folder.path(), row.width, row.height));
        std::vector<uint32_t> const screen = importScreen(folder.path());
        ASSERT_EQ(screen.size(), size_t(row.width) * size_t(row.height));
        VncServerChild server(display.name());
        ASSERT_TRUE(server.listening()) << server.errors();
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.open());
        ASSERT_TRUE(writeAll(connection.fd, updateRequest(false, row.asked)));
        UpdateReader reader(connection.fd);
        std::vector<uint32_t> picture(screen.size(), 0);
        std::vector<Box> rects;
        ASSERT_TRUE(reader.update(picture, row.width, rects));
        EXPECT_EQ(uncovered(rects, row.asked), 0);
        int wrongRows = 0;
        for (int y = row.asked.top; y < row.asked.bottom; ++y) {
            size_t const start = size_t(y) * size_t(row.width) + size_t(row.asked.left);
            wrongRows += std::equal(picture.begin() + long(start), picture.begin() + long(start) + row.asked.width(),
                             screen.begin() + long(start))
                ? 0
                : 1;
        }
        EXPECT_EQ(wrongRows, 0) << "rows of the update differ from the screen";
        EXPECT_TRUE(server.alive()) << server.errors();
    }
}

// vncsnapshot keeps the first update: it has to be all of the screen.
TEST(VncUpdate, ASnapshotIsTheWholeScreen)
{
    hx::test::VirtualDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    hx::test::ScopedEnv onDisplay("DISPLAY", display.name().c_str());
    hx::test::TempDir folder;
    ASSERT_TRUE(paintScreen(folder.path(), 1920, 1080));
    std::filesystem::path const screen = folder.path() / "screen.xwd";
    ASSERT_EQ(hx::test::runTool({ "xwd", "-root", "-silent", "-out", screen.string() }).status, 0);
    VncServerChild server(display.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    std::filesystem::path const passwordFile = folder.path() / "password";
    ASSERT_TRUE(hx::test::writeVncPasswordFile(passwordFile, "secret12"));
    std::filesystem::path const snapshot = folder.path() / "snapshot.jpg";
    hx::test::ToolResult const fetched
        = hx::test::runTool({ "vncsnapshot", "-quality", "100", "-passwd", passwordFile.string(),
                                "127.0.0.1::" + std::to_string(server.port()), snapshot.string() },
            { .errorsToOut = true });
    ASSERT_EQ(fetched.status, 0) << fetched.out;
    // The snapshot is a JPEG: near the screen everywhere, where a missing part would be far off.
    hx::test::ToolResult const compared
        = hx::test::runTool({ "compare", "-metric", "PSNR", snapshot.string(), "xwd:" + screen.string(), "null:" },
            { .errorsToOut = true });
    EXPECT_GT(std::atof(compared.out.c_str()), 30.0) << compared.out;
    for (std::string const crop : { "1920x540+0+0", "1920x540+0+540" }) {
        SCOPED_TRACE(crop);
        hx::test::ToolResult const half
            = hx::test::runTool({ "compare", "-metric", "PSNR", snapshot.string() + "[" + crop + "]",
                                    "xwd:" + screen.string() + "[" + crop + "]", "null:" },
                { .errorsToOut = true });
        EXPECT_GT(std::atof(half.out.c_str()), 30.0) << half.out;
    }
}

// A screen small enough that its raw picture leaves the queues within the server's slow-client
// bound even when a loaded sanitizer build reads it: a larger one tests the test's own pace.
TEST(VncUpdate, AViewerThatKeepsUpGetsEachWholeChangeInOneUpdate)
{
    hx::test::VirtualDisplay display("320x240x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    hx::test::ScopedEnv onDisplay("DISPLAY", display.name().c_str());
    Box const all { 0, 0, 320, 240 };
    VncServerChild server(display.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.open());
    ASSERT_TRUE(writeAll(connection.fd, updateRequest(false, all)));
    UpdateReader reader(connection.fd);
    std::vector<uint32_t> picture(size_t(all.width()) * size_t(all.height()), 0);
    std::vector<Box> rects;
    ASSERT_TRUE(reader.update(picture, all.width(), rects));
    for (uint32_t const colour : { 0x102030u, 0xa05010u, 0x30c0f0u }) {
        char name[16];
        std::snprintf(name, sizeof name, "#%06x", colour);
        SCOPED_TRACE(name);
        ASSERT_EQ(hx::test::runTool({ "xsetroot", "-solid", name }).status, 0);
        ASSERT_TRUE(writeAll(connection.fd, updateRequest(true, all)));
        ASSERT_TRUE(reader.update(picture, all.width(), rects));
        EXPECT_EQ(uncovered(rects, all), 0) << rects.size() << " rectangles";
        EXPECT_EQ(std::count(picture.begin(), picture.end(), colour), long(picture.size()));
    }
}

TEST(VncUpdate, AViewerThatTakesItsBytesSlowlyGetsTheChangesInParts)
{
    hx::test::VirtualDisplay display("800x600x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Box const all { 0, 0, 800, 600 };
    ChangingWindow changing(display.name(), 800, 600);
    VncServerChild server(display.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    RawConnection connection(server.port(), 16384);
    ASSERT_TRUE(connection.open());
    ASSERT_TRUE(writeAll(connection.fd, updateRequest(false, all)));
    std::vector<uint32_t> picture(size_t(all.width()) * size_t(all.height()), 0);
    std::vector<Box> rects;
    ASSERT_TRUE(UpdateReader(connection.fd).update(picture, all.width(), rects));
    // 1 MB a second: the whole picture (1.9 MB raw) would take two seconds.
    UpdateReader slow(connection.fd, 1 << 20);
    std::vector<long> tookMs;
    std::vector<Box> lately;
    // A loaded machine slows the pace it teaches: the parts may be fewer rows, never left out.
    for (int update = 0; update < 14 || (update < 60 && uncovered(lately, all) != 0); ++update) {
        auto const asked = Clock::now();
        ASSERT_TRUE(writeAll(connection.fd, updateRequest(true, all)));
        ASSERT_TRUE(slow.update(picture, all.width(), rects));
        tookMs.push_back(long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()));
        // The first one or two teach the server the pace.
        if (update >= 2) {
            EXPECT_LT(tookMs.back(), 800) << "update " << update;
            lately.insert(lately.end(), rects.begin(), rects.end());
        }
    }
    // The parts come in turn: the whole screen is refreshed within these updates.
    EXPECT_EQ(uncovered(lately, all), 0) << tookMs.size() << " updates";
    std::string times;
    for (long const ms : tookMs)
        times += " " + std::to_string(ms);
    RecordProperty("update_ms", times);
    EXPECT_TRUE(server.alive()) << server.errors();
}

} // namespace vnc_update_test
