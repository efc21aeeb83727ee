// application::dm::Posting: one entry of a chat: who wrote it, its kind, when, its tokens and its
// own text. A LOG posting has no text of its own: it shows the text of the log id in its last
// token, with the markers filled by its tokens. Shared through SmartPtr; not changed once posted.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace application::dm {

enum PostType : int32_t {
    UNKNOWN = 0,
    CHAT = 1,
    LOG = 2,
    COMMENT = 3,
};

class Posting : public hx::smart_ptr::Obj {
public:
    Posting() = default;
    Posting(std::string author, PostType type, DateTime time, std::vector<std::string> tokens,
        std::string authorIdentity, std::string text);

    std::string const& author() const { return mAuthor; }
    PostType type() const { return mType; }
    DateTime const& time() const { return mTime; }
    std::vector<std::string> const& tokens() const { return mTokens; }
    std::string const& authorIdentity() const { return mAuthorIdentity; }
    std::string const& text() const { return mText; }

    // UTF-8: CHAT and COMMENT their own text, LOG the text of the id in the last token (0 when
    // it is no number), each with the markers filled by all tokens; empty for any other kind.
    std::string postingText() const;

private:
    std::string mAuthor;
    PostType mType = UNKNOWN;
    DateTime mTime;
    std::vector<std::string> mTokens;
    std::string mAuthorIdentity;
    std::string mText;
};

// A chat's postings by time, then by author name.
using ChatRecord = std::map<std::pair<DateTime, std::string>, SmartPtr<Posting>>;

} // namespace application::dm
