#include "transport/Channels/JsonTextScanner.h"

#include "presentation/JsonText.h"

namespace sl {

std::shared_ptr<std::string> JsonTextScanner::tryFindMsg(std::string* buffer)
{
    if (mTooDeep)
        return nullptr;
    // The loop works on locals: it runs once per received byte.
    char const* const bytes = buffer->data();
    uint64_t const length = buffer->size();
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
            auto const start = static_cast<uint32_t>(mTextStart);
            auto const end = static_cast<uint32_t>(position + 1);
            reset();
            return popMsg(buffer, start, end);
        }
    }
    mPosition = position;
    mDepth = depth;
    mInString = inString;
    mPrevious = previous;
    return nullptr;
}

std::shared_ptr<std::string> JsonTextScanner::popMsg(std::string* buffer, uint32_t start, uint32_t end)
{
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
