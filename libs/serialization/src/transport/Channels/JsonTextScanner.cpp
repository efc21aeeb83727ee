#include "transport/Channels/JsonTextScanner.h"

namespace sl {

std::shared_ptr<std::string> JsonTextScanner::tryFindMsg(std::string* buffer)
{
    uint64_t const length = buffer->size();
    for (; mPosition < length; ++mPosition) {
        char c = (*buffer)[mPosition];
        if (!mStack.empty() && mStack.back().first == IN_STRING) {
            if (c == '"') {
                if (mPrevious == '\\') {
                    mPrevious = '"';
                } else {
                    mPrevious = 0;
                    mStack.pop_back();
                }
            } else if (c == '\\') {
                mPrevious = mPrevious == '\\' ? 0 : '\\';
            } else {
                mPrevious = c;
            }
            continue;
        }
        switch (c) {
        case '{':
        case '[':
        case '"':
            if (mStack.empty()) {
                mTextStart = mPosition;
            }
            mStack.emplace_back(c == '{' ? IN_OBJECT
                    : c == '['           ? IN_ARRAY
                                         : IN_STRING,
                static_cast<int32_t>(mPosition));
            break;
        case '}':
        case ']':
            // Outside any object or array a closing bracket means nothing: passed over.
            if (mStack.empty()) {
                break;
            }
            if (mStack.size() == 1 && mStack.back().first != IN_STRING) {
                ++mCompleted;
            }
            mStack.pop_back();
            break;
        default:
            break;
        }
        if (mStack.empty() && mCompleted > 0) {
            auto start = static_cast<uint32_t>(mTextStart);
            auto end = static_cast<uint32_t>(mPosition + 1);
            reset();
            return popMsg(buffer, start, end);
        }
    }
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
    mStack.clear();
    mPosition = 0;
    mPrevious = 0;
    mCompleted = 0;
}

} // namespace sl
