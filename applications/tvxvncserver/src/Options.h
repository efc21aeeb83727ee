// The command line and the standard-input commands of the server.
#pragma once

#include "Geometry.h"

#include <string>

namespace vncserver {

struct Options {
    std::string address;
    int port = 0;
    // Width and height 0: the whole screen.
    Box clip;
    bool interactive = false;
};

// -listen IPV4-ADDRESS -rfbport PORT [-clip WIDTH HEIGHT LEFT TOP] [-interactive]
bool parseOptions(int argc, char** argv, Options& options);
// "clip:WxH+L+T"
bool parseClip(std::string const& command, Box& clip);
// The part of a screen of that size that a requested clip stands for: an empty request is the
// whole screen, a request reaching out of the screen is cut to it.
Box fittedClip(Box const& requested, int screenWidth, int screenHeight);

} // namespace vncserver
