// The making of one file in a folder (a service's socket, say), watched by inotifywait from before
// its maker starts: a file made at once is not missed, and no poll comes too early for it.
// inotifywait ends at the first file of that name; what it says goes to the file `events`.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace hx::test {

class CreationWatch {
public:
    CreationWatch(std::filesystem::path const& folder, std::string name, std::filesystem::path events)
        : mName(std::move(name))
        , mEvents(std::move(events))
        , mWatch({ "sh", "-c", "exec inotifywait -e create --include \"$1\" --format %f \"$2\" >\"$3\" 2>&1", "sh",
              "^.*/" + escaped(mName) + "$", folder.string(), mEvents.string() })
    {
    }

    // Once inotifywait watches, which it says on its errors; false when it did not start to
    // within `ms`.
    bool watching(int ms = 30000) const
    {
        return mWatch.started()
            && eventually([&] { return said().find("Watches established.") != std::string::npos; }, ms);
    }
    // Once the file is made; false when it was not within `ms`.
    bool made(int ms) const
    {
        return eventually([&] { return said().find("\n" + mName + "\n") != std::string::npos; }, ms);
    }
    // What inotifywait said until now.
    std::string said() const { return std::filesystem::exists(mEvents) ? readFile(mEvents) : std::string(); }

private:
    // The name as an extended regular expression matches it.
    static std::string escaped(std::string const& name)
    {
        std::string pattern;
        for (char const c : name) {
            if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos)
                pattern += '\\';
            pattern += c;
        }
        return pattern;
    }

    std::string mName;
    std::filesystem::path mEvents;
    Peer mWatch;
};

} // namespace hx::test
