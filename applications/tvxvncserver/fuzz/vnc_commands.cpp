// Feeds what the server reads on its standard input (the program's commands, "clip:WxH+L+T" among
// them) to its command reader in pieces of changing size, and fits each clip to a screen whose size
// the first four bytes give. Oracles: the sanitizers; the pieces yield the same commands as the
// whole input at once; the reader never holds more than one line's limit; a clip's text, written
// anew from the part it was read as, reads as the same part; a fitted clip is a non-empty part of
// the screen, and the part asked for itself where it lay inside the screen.
#include "CommandReader.h"
#include "Options.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkClip(vncserver::Box const& asked, int screenWidth, int screenHeight)
{
    char text[64];
    std::snprintf(text, sizeof text, "clip:%dx%d+%d+%d", asked.width(), asked.height(), asked.left, asked.top);
    vncserver::Box again;
    check(vncserver::parseClip(text, again) && again == asked);
    vncserver::Box const screen { 0, 0, screenWidth, screenHeight };
    vncserver::Box const fitted = vncserver::fittedClip(asked, screenWidth, screenHeight);
    check(!fitted.empty() && fitted.intersected(screen) == fitted);
    if (!asked.empty() && asked.intersected(screen) == asked)
        check(fitted == asked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 4)
        return 0;
    int const screenWidth = 1 + ((data[0] << 8 | data[1]) % 8192);
    int const screenHeight = 1 + ((data[2] << 8 | data[3]) % 8192);
    auto const* const text = reinterpret_cast<char const*>(data + 4);
    size_t const length = size - 4;

    vncserver::CommandReader whole;
    std::vector<vncserver::Command> const expected = whole.take(text, length);
    vncserver::CommandReader reader;
    std::vector<vncserver::Command> found;
    for (size_t at = 0, piece = 1; at < length; piece = piece * 3 % 37 + 1) {
        size_t const taken = std::min(piece, length - at);
        std::vector<vncserver::Command> const more = reader.take(text + at, taken);
        found.insert(found.end(), more.begin(), more.end());
        check(reader.held() <= vncserver::CommandReader::cMaxLine);
        at += taken;
    }
    check(found == expected);
    check(reader.held() == whole.held());
    for (vncserver::Command const& command : found)
        if (command.kind == vncserver::Command::Kind::Clip)
            checkClip(command.clip, screenWidth, screenHeight);
    return 0;
}
