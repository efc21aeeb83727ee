// The commands that the program that started the server writes to its standard input, one a line:
// "stop", "input:on", "input:off" and "clip:WxH+L+T" (Options.h); a line that is none of them is
// ignored. The bytes come in whatever pieces the pipe gives. A line longer than cMaxLine is dropped
// whole, up to its line feed, so that no part of it passes for a command, and no more than
// cMaxLine bytes are held meanwhile.
#pragma once

#include "Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vncserver {

struct Command {
    enum class Kind { Stop, InputOn, InputOff, Clip };
    Kind kind = Kind::Stop;
    // Clip's part as asked for, before it is fitted to the screen.
    Box clip;
    bool operator==(Command const&) const = default;
};

class CommandReader {
public:
    static constexpr size_t cMaxLine = 256;

    // The commands of the lines these bytes complete, in their order.
    std::vector<Command> take(char const* data, size_t size);
    // The bytes of the line not complete yet.
    size_t held() const { return mLine.size(); }

private:
    void finishLine(std::vector<Command>& found);

    std::string mLine;
    bool mDropping = false;
};

} // namespace vncserver
