#include "transport/detection/StreamTextFinder.h"

#include <algorithm>
#include <utility>

namespace sl {

StreamTextFinder::StreamTextFinder(std::vector<std::string> texts)
    : mTexts(std::move(texts))
    , mFound(mTexts.size(), false)
{
    for (std::string const& text : mTexts)
        mKeep = std::max(mKeep, text.empty() ? 0 : text.size() - 1);
    reset();
}

void StreamTextFinder::feed(char const* data, size_t size)
{
    // The kept tail in front of the piece: a text that began in an earlier piece ends here.
    std::string window = mTail;
    window.append(data, size);
    for (size_t i = 0; i < mTexts.size(); ++i) {
        if (!mFound[i] && window.find(mTexts[i]) != std::string::npos)
            mFound[i] = true;
    }
    mTail = window.substr(window.size() - std::min(window.size(), mKeep));
}

bool StreamTextFinder::foundAll() const
{
    return std::all_of(mFound.begin(), mFound.end(), [](bool found) { return found; });
}

void StreamTextFinder::reset()
{
    mTail.clear();
    for (size_t i = 0; i < mTexts.size(); ++i)
        mFound[i] = mTexts[i].empty();
}

} // namespace sl
