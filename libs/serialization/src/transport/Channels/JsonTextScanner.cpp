/*
 * Cuts complete JSON texts off the front of a byte buffer that the caller owns and keeps filling.
 * Both cutting methods drive scanToClose, which keeps its progress in the members, so between
 * calls bytes may be appended to the buffer but not taken from its front without a reset. After a
 * cut the saved offsets must match the shortened buffer: tryFindMsg starts again at zero, cutAll
 * shifts them.
 */
#include "transport/Channels/JsonTextScanner.h"

#include "presentation/JsonText.h"

namespace sl {

std::shared_ptr<std::string> JsonTextScanner::tryFindMsg(std::string* buffer)
{
    uint64_t start = 0;
    uint64_t end = 0;
    if (!scanToClose(*buffer, &start, &end))
        return nullptr;
    // popMsg leaves the unread rest at offset 0, so the position that scanToClose set just past
    // the text no longer applies.
    reset();
    return popMsg(buffer, uint32_t(start), uint32_t(end));
}

void JsonTextScanner::cutAll(std::string* buffer, std::deque<std::shared_ptr<std::string>>* texts)
{
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t cut = 0;
    while (scanToClose(*buffer, &start, &end)) {
        texts->push_back(std::make_shared<std::string>(*buffer, size_t(start), size_t(end - start)));
        cut = end;
    }
    if (cut == 0)
        return;
    buffer->erase(0, size_t(cut));
    // With {"a":1}[2 the cut is 7 and the scan stopped at 9: the position becomes 2 and the open
    // text's start goes from 7 to 0. Depth and string state stay, as that text is still open.
    mPosition -= cut;
    mTextStart = mTextStart >= cut ? mTextStart - cut : 0;
}

bool JsonTextScanner::scanToClose(std::string const& buffer, uint64_t* start, uint64_t* end)
{
    if (mTooDeep)
        return false;
    // The loop works on locals: it runs once per received byte.
    char const* const bytes = buffer.data();
    uint64_t const length = buffer.size();
    uint64_t position = mPosition;
    uint32_t depth = mDepth;
    bool inString = mInString;
    char previous = mPrevious;
    for (; position < length; ++position) {
        char const c = bytes[position];
        if (inString) {
            if (c == '"') {
                if (previous == '\\') {
                    previous = '"';
                } else {
                    previous = 0;
                    inString = false;
                }
            } else if (c == '\\') {
                // Two backslashes in a row cancel out, so a quote after them closes the string;
                // after a single one it does not.
                previous = previous == '\\' ? 0 : '\\';
            } else {
                previous = c;
            }
            continue;
        }
        if (c == '"') {
            if (depth == 0)
                mTextStart = position;
            inString = true;
            continue;
        }
        if (c == '{' || c == '[') {
            if (depth == 0)
                mTextStart = position;
            if (depth == uint32_t(cMaxJsonDepth)) {
                mTooDeep = true;
                break;
            }
            ++depth;
            continue;
        }
        if (c != '}' && c != ']')
            continue;
        // Outside any object or array a closing bracket means nothing: passed over.
        if (depth == 0)
            continue;
        if (--depth == 0) {
            *start = mTextStart;
            *end = position + 1;
            reset();
            mPosition = *end;
            return true;
        }
    }
    mPosition = position;
    mDepth = depth;
    mInString = inString;
    mPrevious = previous;
    return false;
}

std::shared_ptr<std::string> JsonTextScanner::popMsg(std::string* buffer, uint32_t start, uint32_t end)
{
    // The text takes over the buffer's content, and only the tail is copied back. That copy has to
    // come before resize cuts the tail off.
    auto text = std::make_shared<std::string>(std::move(*buffer));
    buffer->assign(*text, end, std::string::npos);
    text->resize(end);
    text->erase(0, start);
    return text;
}

void JsonTextScanner::reset()
{
    mPosition = 0;
    mTextStart = 0;
    mDepth = 0;
    mInString = false;
    mTooDeep = false;
    mPrevious = 0;
}

} // namespace sl
