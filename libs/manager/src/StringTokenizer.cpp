#include "StringTokenizer.h"

namespace hx {

StringTokenizer::StringTokenizer(std::string const& text, std::string const& delimiter)
    : mDelimiter(delimiter)
{
    if (text.empty() || delimiter.empty())
        return;
    mRest = text;
    RemoveSeqDelim();
    RemoveLeadDelim();
    RemoveTrailDelim();
}

std::string StringTokenizer::next()
{
    if (mRest.empty())
        return {};
    size_t const end = GetPos(0);
    std::string token = mRest.substr(0, end);
    // The token and the delimiter's first character; the lead clean-up takes the rest of it.
    mRest.erase(0, end + 1);
    RemoveLeadDelim();
    return token;
}

std::string StringTokenizer::at(size_t n)
{
    std::string token;
    for (size_t i = 0; i < n; ++i)
        token = next();
    return token;
}

size_t StringTokenizer::GetPos(size_t start) const
{
    size_t const pos = mRest.find(mDelimiter, start);
    return pos == std::string::npos ? mRest.size() : pos;
}

void StringTokenizer::RemoveSeqDelim()
{
    if (mDelimiter.empty())
        return;
    size_t const length = mDelimiter.size();
    size_t pos = mRest.find(mDelimiter);
    while (pos != std::string::npos) {
        pos += length;
        while (mRest.compare(pos, length, mDelimiter) == 0)
            mRest.erase(pos, length);
        pos = mRest.find(mDelimiter, pos);
    }
}

void StringTokenizer::RemoveLeadDelim()
{
    if (mDelimiter.empty())
        return;
    if (mRest.compare(0, mDelimiter.size(), mDelimiter) == 0)
        mRest.erase(0, mDelimiter.size());
    if (mDelimiter.size() < 2)
        return;
    // Each character of a longer delimiter once, in order: removes what is left of a partial one.
    for (char c : mDelimiter)
        if (!mRest.empty() && mRest.front() == c)
            mRest.erase(0, 1);
}

void StringTokenizer::RemoveTrailDelim()
{
    if (mDelimiter.empty())
        return;
    size_t const last = mRest.rfind(mDelimiter);
    if (last != std::string::npos) {
        if (last + mDelimiter.size() != mRest.size())
            return;
        mRest.erase(last);
    }
    if (mDelimiter.size() < 2)
        return;
    for (char c : mDelimiter) {
        size_t const pos = mRest.rfind(c);
        if (pos == std::string::npos)
            continue;
        if (pos + 1 != mRest.size())
            return;
        mRest.erase(pos);
    }
}

} // namespace hx
