#include "CommandReader.h"

#include "Options.h"

#include <algorithm>

namespace vncserver {

std::vector<Command> CommandReader::take(char const* data, size_t size)
{
    std::vector<Command> found;
    char const* const end = data + size;
    while (data < end) {
        char const* const feed = std::find(data, end, '\n');
        if (!mDropping) {
            mLine.append(data, size_t(feed - data));
            if (mLine.size() > cMaxLine) {
                mLine.clear();
                mDropping = true;
            }
        }
        if (feed == end)
            break;
        finishLine(found);
        data = feed + 1;
    }
    return found;
}

void CommandReader::finishLine(std::vector<Command>& found)
{
    bool const dropped = mDropping;
    mDropping = false;
    std::string const line = std::move(mLine);
    mLine.clear();
    if (dropped)
        return;
    if (line == "stop")
        found.push_back({ Command::Kind::Stop, {} });
    else if (line == "input:on")
        found.push_back({ Command::Kind::InputOn, {} });
    else if (line == "input:off")
        found.push_back({ Command::Kind::InputOff, {} });
    else if (Box clip; parseClip(line, clip))
        found.push_back({ Command::Kind::Clip, clip });
}

} // namespace vncserver
