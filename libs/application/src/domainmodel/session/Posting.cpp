#include "domainmodel/session/Posting.h"

#include "domainmodel/LogID.h"

#include "EnumNames.h"
#include "Reflection.h"
#include "presentation/Message.h"

#include <sstream>

namespace application::dm {

namespace {

hx::EnumNameMap const PostType2String = {
    { UNKNOWN, "UNKNOWN" },
    { CHAT, "CHAT" },
    { LOG, "LOG" },
    { COMMENT, "COMMENT" },
};
hx::ReverseEnumMap gReversePostType { nullptr };

using Tokens = std::vector<std::string>;

// A shared posting as a pointer property holds it: nothing or a reference is no posting.
SmartPtr<Posting> readPosting(sl::Message& message)
{
    if (!message.HasValueToRead())
        return nullptr;
    sl::Message::TryReadReference reference(message);
    if (!reference.mName.empty())
        return nullptr;
    message.ReadTypeName();
    SmartPtr<Posting> posting(new Posting());
    posting->deserialize(message);
    return posting;
}

} // namespace

std::ostream& operator<<(std::ostream& out, PostType type)
{
    return hx::writeEnum(out, PostType2String, "PostType", type);
}

std::istream& operator>>(std::istream& in, PostType& type)
{
    return hx::readEnum(in, PostType2String, gReversePostType, type);
}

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

bool operator==(Posting const& a, Posting const& b)
{
    return a.time() == b.time() && a.author() == b.author() && a.postingText() == b.postingText();
}

void Posting::serialize(sl::Message& message) const
{
    message.WriteString(getVersion());
    std::ostringstream type;
    type << mType;
    message.WriteString(type.str());
    message.WriteString(mAuthor);
    message.WriteString(mText);
    message.WriteString(mTime.toISO8601_w_MS());
    sl::RpcProperty<Tokens>::serialize(message, const_cast<Tokens*>(&mTokens));
    message.WriteString(mAuthorIdentity);
}

Posting* Posting::deserialize(sl::Message& message)
{
    // Every version so far holds all seven fields.
    std::string version;
    message.ReadString(version);
    std::string typeName;
    message.ReadString(typeName);
    std::istringstream type(typeName);
    type >> mType;
    message.ReadString(mAuthor);
    message.ReadString(mText);
    std::string time;
    message.ReadString(time);
    mTime = DateTime::fromISO8601(time);
    sl::RpcProperty<Tokens>::deserialize(&mTokens, message);
    message.ReadString(mAuthorIdentity);
    return this;
}

void ChatRecord::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "ChatRecord");
    message.WriteString(getVersion());
    sl::Message::WriteArray entries(message, true, "sl:dict[sl:pair[xs:string,xs:string],Posting]");
    for (auto const& [key, posting] : *this) {
        sl::Message::WritePair entry(message);
        {
            sl::Message::WriteComplexType keyPair(message, "sl:pair[xs:string,xs:string]");
            sl::Message::WritePair brackets(message);
            key.first.serialize(message);
            message.WriteString(key.second);
        }
        if (posting)
            posting->serialize(message);
        else
            sl::Message::WriteReference null(message, "Posting", sl::cNullObjectName.c_str());
    }
}

void ChatRecord::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string version;
    message.ReadString(version);
    sl::Message::ReadArray entries(message);
    clear();
    for (int32_t i = 0; i < entries.mSize; ++i) {
        sl::Message::ReadPair entry(message);
        std::pair<DateTime, std::string> key;
        {
            sl::Message::ReadComplexType keyPair(message);
            sl::Message::ReadPair brackets(message);
            key.first.deserialize(message);
            message.ReadString(key.second);
        }
        emplace(std::move(key), readPosting(message));
    }
}

} // namespace application::dm
