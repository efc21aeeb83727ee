// application::dm::Posting: one entry of a chat: who wrote it, its kind, when, its tokens and its
// own text. A LOG posting has no text of its own: it shows the text of the log id in its last
// token, with the markers filled by its tokens. Shared through SmartPtr; not changed once posted.
//
// Stored forms: a posting is its seven fields without a frame of its own ("1.0", kind name,
// author, text, time, [tokens], author identity); a chat record is ["1.0", [[[time, author],
// <posting>], ...]], entries in key order. Reading a record keeps the first of two equal keys.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {
class Message;
} // namespace sl

namespace application::dm {

enum PostType : int32_t {
    UNKNOWN = 0,
    CHAT = 1,
    LOG = 2,
    COMMENT = 3,
};

// The kind's name; an unknown value as "unknown PostType id (<value>)".
std::ostream& operator<<(std::ostream& out, PostType type);
// One word; an unknown word sets the fail flag and leaves `type` unchanged.
std::istream& operator>>(std::istream& in, PostType& type);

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
    // The stored text; a posting is not changed once the chat has posted it.
    void setPostingText(std::string const& text) { mText = text; }

    virtual std::string getType() const { return "Posting"; }
    virtual std::string getVersion() const { return "1.0"; }

    void serialize(sl::Message& message) const;
    // Throws as the message does when the form does not read; an unknown kind name reads as UNKNOWN.
    Posting* deserialize(sl::Message& message);

private:
    std::string mAuthor;
    PostType mType = UNKNOWN;
    DateTime mTime;
    std::vector<std::string> mTokens;
    std::string mAuthorIdentity;
    std::string mText;
};

// Equal time, author and shown text; kind, tokens and author identity count only through the text.
bool operator==(Posting const& a, Posting const& b);

// A chat's postings by time, then by author name.
class ChatRecord : public std::map<std::pair<DateTime, std::string>, SmartPtr<Posting>> {
public:
    using map::map;
    virtual ~ChatRecord() = default;

    virtual std::string getType() const { return "ChatRecord"; }
    virtual std::string getVersion() const { return "1.0"; }

    void serialize(sl::Message& message) const;
    // Replaces the entries; throws as the message does when the form does not read.
    void deserialize(sl::Message& message);
};

} // namespace application::dm
