/*
 * Pins down how a posting's stored text differs from the text it shows, when two postings are
 * equal, and that a chat record survives storing as JSON. The shown text is worked out from kind,
 * tokens and stored text, and equality builds on that result. The last test writes a record with
 * storedText() and reads it back with readJson(), comparing tokens, texts and keys.
 */
#include "domainmodel/session/Posting.h"
#include "domainmodel/StoredForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace application::dm;

namespace {

// Tests name times as offsets in milliseconds from one fixed start, so postings 1 ms apart differ
// and sort in that order.
DateTime postingTestTime(int64_t ms)
{
    DateTime time(1394010422, 0);
    time.addMs(ms);
    return time;
}

} // namespace

TEST(DmPosting, ShownTextOfEachKind)
{
    struct Case {
        PostType type;
        std::vector<std::string> tokens;
        char const* text;
        char const* shown;
    };
    // Token 1 replaces "%1", so a chat text of "%1" shows "-1"; a text without markers is shown as
    // it is. Kind 9 shows nothing although its text is stored.
    Case const cases[] = {
        // The chat's own trailing id fills a marker the participant typed.
        { CHAT, { "-1" }, "%1", "-1" },
        { CHAT, { "-1" }, "hello", "hello" },
        { COMMENT, { "CustomSessionComment1", "1", "yes", "-1" }, "Done: yes", "Done: yes" },
        { static_cast<PostType>(9), { "-1" }, "text", "" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(Posting("Anna", c.type, postingTestTime(0), c.tokens, {}, c.text).postingText(), c.shown) << c.text;
}

TEST(DmPosting, SetPostingTextChangesTheStoredText)
{
    Posting posting("Anna", CHAT, postingTestTime(0), { "-1" }, "UserIdentity~anna", "before");
    // The marker is kept in the stored text and filled only for showing, so text() still returns
    // "%1" where postingText() gives "-1".
    posting.setPostingText("after %1");
    EXPECT_EQ(posting.text(), "after %1");
    EXPECT_EQ(posting.postingText(), "after -1");
}

TEST(DmPosting, EqualByTimeAuthorAndShownText)
{
    Posting const base("Anna", CHAT, postingTestTime(5), { "-1" }, "UserIdentity~anna", "hi");
    struct Case {
        Posting other;
        bool equal;
        char const* why;
    };
    // The kind itself isn't compared: a comment equals a chat line when both show "hi". The log
    // row differs because a log posting does not show its stored "hi".
    Case const cases[] = {
        { Posting("Anna", CHAT, postingTestTime(5), { "-1" }, {}, "hi"), true, "identity counts not" },
        { Posting("Anna", COMMENT, postingTestTime(5), { "k", "1", "", "-1" }, {}, "hi"), true, "same shown text" },
        { Posting("Anna", CHAT, postingTestTime(6), { "-1" }, "UserIdentity~anna", "hi"), false, "time" },
        { Posting("Bob", CHAT, postingTestTime(5), { "-1" }, "UserIdentity~anna", "hi"), false, "author" },
        { Posting("Anna", CHAT, postingTestTime(5), { "-1" }, "UserIdentity~anna", "ho"), false, "text" },
        { Posting("Anna", LOG, postingTestTime(5), { "-1" }, "UserIdentity~anna", "hi"), false, "kind's text" },
    };
    for (Case const& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.why;
        // Asked in both directions, as equality must not depend on which side a posting stands.
        EXPECT_EQ(c.other == base, c.equal) << c.why;
    }
}

TEST(DmPosting, RecordKeepsAFileNameThatIsNoUtf8)
{
    // A Linux file name may be any bytes; the record carries them unchanged.
    std::string const fileName = std::string("r\xe9sum\xe9\xff\x80.txt");
    ChatRecord record;
    // The key repeats the posting's time and author. Entries sort by time first, so this one at 1
    // ms is begin() after reading and the one at 2 ms is rbegin().
    record[{ postingTestTime(1), "System" }]
        = new Posting("System", LOG, postingTestTime(1), { fileName, "12", "0" }, {}, {});
    // The "~" in the author must come back as part of the name, which the check of the key's
    // second half covers.
    record[{ postingTestTime(2), "a~b" }]
        = new Posting("a~b", CHAT, postingTestTime(2), { "-1" }, "UserIdentity~x", fileName);
    ChatRecord read;
    ASSERT_TRUE(readJson(storedText(record), [&](sl::Message& message) { read.deserialize(message); }));
    ASSERT_EQ(read.size(), 2u);
    auto const first = read.begin()->second;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tokens(), (std::vector<std::string> { fileName, "12", "0" }));
    auto const second = read.rbegin()->second;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), fileName);
    EXPECT_EQ(read.rbegin()->first.second, "a~b");
    EXPECT_TRUE(*second == *record.rbegin()->second);
}
