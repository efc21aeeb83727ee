// The JPEG rectangles made of the current picture, kept so that each part is compressed once for
// all the clients that ask for it at the same quality level: a JPEG rectangle depends on nothing but
// the pixels and the level (no stream state, no pixel format), so one client's bytes serve every
// other. Forgotten whenever the picture changes. Belongs to the server; its one thread only.
#pragma once

#include "Geometry.h"

#include <map>
#include <string>
#include <tuple>

namespace vncserver {

class JpegCache {
public:
    // The picture changed: nothing kept stands for it any more.
    void forget() { mKept.clear(); }
    // The JPEG of that part at that level, or null.
    std::string const* find(Box const& where, int qualityLevel) const
    {
        auto const found = mKept.find(keyOf(where, qualityLevel));
        return found == mKept.end() ? nullptr : &found->second;
    }
    void keep(Box const& where, int qualityLevel, std::string const& jpeg) { mKept[keyOf(where, qualityLevel)] = jpeg; }

private:
    using Key = std::tuple<int, int, int, int, int>;
    static Key keyOf(Box const& where, int qualityLevel)
    {
        return { where.left, where.top, where.right, where.bottom, qualityLevel };
    }

    std::map<Key, std::string> mKept;
};

} // namespace vncserver
