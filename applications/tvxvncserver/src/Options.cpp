#include "Options.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>

namespace vncserver {

namespace {

bool parseNumber(char const* text, int& value)
{
    char* end = nullptr;
    long const number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < -100000 || number > 100000)
        return false;
    value = int(number);
    return true;
}

} // namespace

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int at = 1; at < argc; ++at) {
        std::string const word = argv[at];
        if (word == "-listen" && at + 1 < argc) {
            options.address = argv[++at];
        } else if (word == "-rfbport" && at + 1 < argc) {
            if (!parseNumber(argv[++at], options.port) || options.port < 1 || options.port > 65535)
                return false;
        } else if (word == "-clip" && at + 4 < argc) {
            int width = 0;
            int height = 0;
            int left = 0;
            int top = 0;
            if (!parseNumber(argv[at + 1], width) || !parseNumber(argv[at + 2], height)
                || !parseNumber(argv[at + 3], left) || !parseNumber(argv[at + 4], top) || width < 0 || height < 0)
                return false;
            options.clip = { left, top, left + width, top + height };
            at += 4;
        } else if (word == "-interactive") {
            options.interactive = true;
        } else {
            return false;
        }
    }
    in_addr ignored {};
    return !options.address.empty() && inet_pton(AF_INET, options.address.c_str(), &ignored) == 1 && options.port != 0;
}

bool parseClip(std::string const& command, Box& clip)
{
    unsigned width = 0;
    unsigned height = 0;
    int left = 0;
    int top = 0;
    char end = 0;
    if (std::sscanf(command.c_str(), "clip:%ux%u+%d+%d%c", &width, &height, &left, &top, &end) != 4)
        return false;
    if (width > 100000 || height > 100000 || left < -100000 || left > 100000 || top < -100000 || top > 100000)
        return false;
    clip = { left, top, left + int(width), top + int(height) };
    return true;
}

Box fittedClip(Box const& requested, int screenWidth, int screenHeight)
{
    Box const screen { 0, 0, screenWidth, screenHeight };
    if (requested.empty())
        return screen;
    Box clip = requested;
    clip.left = std::clamp(clip.left, 0, screenWidth - 1);
    clip.top = std::clamp(clip.top, 0, screenHeight - 1);
    clip.right = clip.left + std::min(requested.width(), screenWidth - clip.left);
    clip.bottom = clip.top + std::min(requested.height(), screenHeight - clip.top);
    return clip;
}

} // namespace vncserver
