#include "domainmodel/session/Posting.h"

#include "domainmodel/log/LogID.h"

namespace application::dm {

Posting::Posting(std::string author, PostType type, DateTime time, std::vector<std::string> tokens,
    std::string authorIdentity, std::string text)
    : mAuthor(std::move(author))
    , mType(type)
    , mTime(time)
    , mTokens(std::move(tokens))
    , mAuthorIdentity(std::move(authorIdentity))
    , mText(std::move(text))
{
}

std::string Posting::postingText() const
{
    QString text;
    switch (mType) {
    case CHAT:
    case COMMENT:
        text = QString::fromUtf8(mText.data(), qsizetype(mText.size()));
        break;
    case LOG:
        text = getLogTextByID(mTokens.empty() ? LogID(0) : logIdFromToken(mTokens.back()));
        break;
    default:
        return {};
    }
    return mergeTextWithTokens(text, mTokens).toStdString();
}

} // namespace application::dm
