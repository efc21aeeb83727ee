// A viewer that knows the password sees the screen, but its pointer is played only between the
// program's "input:on" and "input:off": before the first one, and again after control was taken
// away, a viewer's move leaves the pointer where it is.
#include "VncTestHarness.h"

#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace vnc_input_gate_test {

using namespace vnc_test;
using hx::test::PointerLocation;

class VncInputGate : public ::testing::Test {
protected:
    VncInputGate()
        : mDisplay("640x480x24")
    {
    }
    std::optional<PointerLocation> pointer() const { return hx::test::pointerOf(mDisplay.name()); }
    hx::test::VirtualDisplay mDisplay;
};

TEST_F(VncInputGate, AViewersPointerMovesOursOnlyWhileInputIsOn)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    Viewer viewer(server.port(), {});
    ASSERT_TRUE(viewer.connected());
    ASSERT_EQ(hx::test::runTool({ "env", "DISPLAY=" + mDisplay.name(), "xdotool", "mousemove", "10", "10" }).status, 0);

    struct Step {
        char const* command;
        PointerLocation sent;
        bool moves;
    };
    // Each command's line on standard error, counted, tells that the server has taken it.
    int played = 0;
    int ignored = 0;
    for (Step const& step : {
             Step { nullptr, { 200, 100 }, false },
             Step { "input:on", { 300, 200 }, true },
             Step { "input:off", { 50, 60 }, false },
             Step { "input:on", { 400, 300 }, true },
         }) {
        std::optional<PointerLocation> const before = pointer();
        ASSERT_TRUE(before);
        if (step.command) {
            bool const on = std::string(step.command) == "input:on";
            (on ? played : ignored) += 1;
            server.command(step.command);
            std::string const line = on ? "viewers' input played" : "viewers' input ignored";
            int const wanted = on ? played : ignored;
            ASSERT_TRUE(hx::test::eventually([&] {
                std::string const errors = server.errors();
                int count = 0;
                for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
                    ++count;
                return count == wanted;
            })) << step.command
                << "\n"
                << server.errors();
        }
        viewer.send([sent = step.sent](rfbClient* client) { SendPointerEvent(client, sent.x, sent.y, 0); });
        std::optional<PointerLocation> now;
        if (step.moves) {
            EXPECT_TRUE(hx::test::eventually([&] { return (now = pointer()) && *now == step.sent; }))
                << step.command << ": the pointer stayed at " << (now ? now->x : -1) << "," << (now ? now->y : -1);
        } else {
            // Nothing to wait for but time: a played move would have arrived within it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            now = pointer();
            ASSERT_TRUE(now);
            EXPECT_EQ(*now, *before) << (step.command ? step.command : "before any command") << ": moved to " << now->x
                                     << "," << now->y;
        }
    }
}

} // namespace vnc_input_gate_test
