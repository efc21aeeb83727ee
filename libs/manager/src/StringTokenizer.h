// hx::StringTokenizer: hands out the pieces of a byte string between occurrences of a delimiter.
// The delimiter is one string that must occur as a whole; runs of it count once, and a leading or
// trailing one is dropped (with the single characters of a longer delimiter, see the .cpp).
// A plain value owned by its user; not shared between threads.
#pragma once

#include <cstddef>
#include <string>

namespace hx {

class StringTokenizer {
public:
    // With an empty text or delimiter the tokenizer has no tokens.
    StringTokenizer(std::string const& text, std::string const& delimiter);

    // The next token, or an empty text when none is left.
    std::string next();
    // Calls next() n times and returns the last token; at(0) is empty and consumes nothing.
    std::string at(size_t n);
    bool hasTokensLeft() const { return !mRest.empty(); }
    std::string GetTail() const { return mRest; }
    // First occurrence of the delimiter at or after `start`, or the length of the rest.
    size_t GetPos(size_t start) const;

    void RemoveSeqDelim();
    void RemoveLeadDelim();
    void RemoveTrailDelim();

private:
    std::string mRest;
    std::string mDelimiter;
};

} // namespace hx
