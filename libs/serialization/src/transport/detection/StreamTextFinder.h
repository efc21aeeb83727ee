// sl::StreamTextFinder: whether each of a few short texts occurs anywhere in a byte stream that
// arrives piece by piece (a probe's answer body, a relay's answer). A text split across pieces is
// found too. It keeps only the last bytes a match could still need (one less than the longest
// text), so its memory does not grow with the stream. A value of one owner, one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sl {

class StreamTextFinder {
public:
    explicit StreamTextFinder(std::vector<std::string> texts);

    void feed(char const* data, size_t size);
    // Whether the text at that index of the constructor's list has occurred.
    bool found(size_t index) const { return mFound.at(index); }
    bool foundAll() const;
    // Forgets the stream; the texts stay.
    void reset();

private:
    std::vector<std::string> mTexts;
    std::vector<bool> mFound;
    std::string mTail;
    size_t mKeep = 0;
};

} // namespace sl
