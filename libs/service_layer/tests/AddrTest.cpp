#include "rpc/Addr.h"

#include <gtest/gtest.h>

using service::middleware::Addr;

TEST(Addr, TextFormsAndParsing)
{
    struct Case {
        Addr addr;
        std::string home, object, method, memberMethod, text;
    };
    Case const cases[] = {
        { Addr("server", "auth::logoff"), "server", "auth", "logoff", "auth::logoff", "server/auth::logoff" },
        { Addr("kvs"), "", "kvs", "", "kvs", "/kvs" },
        { Addr("/kvs::get"), "", "kvs", "get", "kvs::get", "/kvs::get" },
        { Addr("a/b/c::m"), "a", "b/c", "m", "b/c::m", "a/b/c::m" },
        { Addr("::get"), "", "", "get", "::get", "/::get" },
        { Addr("server/ kvs :: get "), "server", "kvs", "get", "kvs::get", "server/kvs::get" },
        { Addr(" c1 ", "\tkvs\r\n", "/get/"), "c1", "kvs", "get", "kvs::get", "c1/kvs::get" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.addr.home, c.home);
        EXPECT_EQ(c.addr.object, c.object);
        EXPECT_EQ(c.addr.method, c.method);
        EXPECT_EQ(c.addr.memberMethod(), c.memberMethod);
        EXPECT_EQ(c.addr.addr(), c.text);
    }
}

TEST(Addr, TrimTakesOneCharacterAfterTheOther)
{
    EXPECT_EQ(Addr::trim("//name//"), "name");
    EXPECT_EQ(Addr::trim("////"), "");
    // The slash is looked at before the blank is gone.
    EXPECT_EQ(Addr::trim(" /x"), "/x");
    // The blank is looked at while the line feed still ends the text.
    EXPECT_EQ(Addr::trim("\a\tname \n"), "name ");
}

TEST(Addr, ParsingKeepsWhatTheTextDoesNotName)
{
    Addr addr("h", "o", "m");
    addr.setAddr("other");
    EXPECT_EQ(addr.home, "h");
    EXPECT_EQ(addr.object, "other");
    EXPECT_EQ(addr.method, "m");
}
