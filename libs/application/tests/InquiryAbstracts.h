// Abstracts of support requests as the tests make and compare them: every field set, the texts
// hostile to every layer they pass (JSON quoting, the settings file's quoting, URL separators,
// blanks, line ends, non-ASCII), two chat postings and one history posting.
#pragma once

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace application::test {

inline std::string const cHostileAbstractText = "J\xc3\xbcrgen \"Q\" @:/% \\ \n\tline\xe2\x82\xac";

inline SmartPtr<dm::Posting> postingOf(
    dm::PostType type, std::string const& author, dm::DateTime time, std::string const& text)
{
    return SmartPtr<dm::Posting>(new dm::Posting(author, type, time, { text, "7", "-1" }, "User~" + author, text));
}

inline SmartPtr<dm::InquiryAbstractValue> hostileAbstract()
{
    SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
    abstract->loggedOnUserName = cHostileAbstractText;
    abstract->supporterName = "Sup " + cHostileAbstractText;
    abstract->supporterEmail = "a@b.example";
    abstract->supporterTelefon = "+49 (0) 1";
    abstract->companyEmail = "c%40d@e";
    abstract->companyName = "Firma \xc3\x9f";
    abstract->clientRozavColor = "#393a42";
    abstract->clientRozavTextColor = "#ffffff";
    abstract->guestEndSplashScreenUrl
        = dm::SplashScreenUrlValue(dm::Url(sl::Url("https://end.example:8443/bye?x=1")), hx::Point { 640, 480 }, 9);
    dm::DateTime const first(1394179503, 123);
    dm::DateTime const second(1394179504, 0);
    abstract->chatRecord[{ first, "Alice" }] = postingOf(dm::CHAT, "Alice", first, cHostileAbstractText);
    abstract->chatRecord[{ second, "System" }] = postingOf(dm::LOG, "System", second, "");
    abstract->historyRecord[{ first, "Bob" }] = postingOf(dm::COMMENT, "Bob", first, "Ende: \"ok\"");
    abstract->elapsedSeconds = 4000000000u;
    abstract->hasSupporter = true;
    abstract->hasCompany = true;
    abstract->reasonOfCreation = dm::SupporterCreatedSupportCaseFromSession;
    abstract->creationTime = dm::DateTime(1394179000, 7);
    abstract->lastAssignedSessionEndTime = dm::DateTime(1394189000, 999);
    return abstract;
}

inline std::string jsonOf(dm::InquiryAbstractValue const& abstract)
{
    sl::JsonMessage message;
    abstract.serialize(message);
    return message.asCompactString();
}

inline void expectSameRecord(dm::ChatRecord const& read, dm::ChatRecord const& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (auto r = read.begin(), w = written.begin(); w != written.end(); ++r, ++w) {
        EXPECT_EQ(r->first, w->first);
        ASSERT_TRUE(r->second && w->second);
        dm::Posting const& a = *r->second;
        dm::Posting const& b = *w->second;
        EXPECT_EQ(a.author(), b.author());
        EXPECT_EQ(a.type(), b.type());
        EXPECT_EQ(a.time(), b.time());
        EXPECT_EQ(a.tokens(), b.tokens());
        EXPECT_EQ(a.authorIdentity(), b.authorIdentity());
        EXPECT_EQ(a.text(), b.text());
    }
}

inline void expectSameAbstract(dm::InquiryAbstractValue const& read, dm::InquiryAbstractValue const& written)
{
    EXPECT_EQ(read.loggedOnUserName, written.loggedOnUserName);
    EXPECT_EQ(read.supporterName, written.supporterName);
    EXPECT_EQ(read.supporterEmail, written.supporterEmail);
    EXPECT_EQ(read.supporterTelefon, written.supporterTelefon);
    EXPECT_EQ(read.companyEmail, written.companyEmail);
    EXPECT_EQ(read.companyName, written.companyName);
    EXPECT_EQ(read.clientRozavColor, written.clientRozavColor);
    EXPECT_EQ(read.clientRozavTextColor, written.clientRozavTextColor);
    EXPECT_TRUE(read.guestEndSplashScreenUrl.equals(written.guestEndSplashScreenUrl));
    expectSameRecord(read.chatRecord, written.chatRecord);
    expectSameRecord(read.historyRecord, written.historyRecord);
    EXPECT_EQ(read.elapsedSeconds, written.elapsedSeconds);
    EXPECT_EQ(read.hasSupporter, written.hasSupporter);
    EXPECT_EQ(read.hasCompany, written.hasCompany);
    EXPECT_EQ(read.reasonOfCreation, written.reasonOfCreation);
    EXPECT_EQ(read.creationTime, written.creationTime);
    EXPECT_EQ(read.lastAssignedSessionEndTime, written.lastAssignedSessionEndTime);
}

} // namespace application::test
