// Rectangles of the served picture: left and top inclusive, right and bottom exclusive.
#pragma once

#include <algorithm>

namespace vncserver {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(Box const&) const = default;

    Box intersected(Box const& other) const
    {
        return { std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom) };
    }
    // The smallest box holding both; an empty one adds nothing.
    Box united(Box const& other) const
    {
        if (empty())
            return other;
        if (other.empty())
            return *this;
        return { std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom) };
    }
};

} // namespace vncserver
