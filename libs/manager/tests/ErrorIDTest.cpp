#include "ErrorID.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace {

std::string written(hx::ErrorID e)
{
    std::ostringstream out;
    out << e;
    return out.str();
}

TEST(ErrorID, WritesNamesAndUnknownCodes)
{
    EXPECT_EQ(written(hx::NoError), "NoError");
    EXPECT_EQ(written(hx::vorna_Success), "NoError");
    EXPECT_EQ(written(hx::dl_MAPI_Error), "dl_ServiceNotSupported");
    EXPECT_EQ(written(hx::sl_ProtocollVersionToNew), "sl_ProtocollVersionToNew");
    EXPECT_EQ(written(hx::dm_InvalidLogin), "dm_InvalidLogin");
    EXPECT_EQ(written(static_cast<hx::ErrorID>(12345)), "unknown ErrorID id (12345)");
    EXPECT_EQ(written(static_cast<hx::ErrorID>(-1)), "unknown ErrorID id (-1)");
}

TEST(ErrorID, TableHoldsEveryRowOnce)
{
    // 171 rows listed, two codes listed twice.
    EXPECT_EQ(hx::ErrorID2String.size(), 169u);
    EXPECT_EQ(hx::ErrorID2String.at(100257), "sl_NoMoreSessionsSupported");
    EXPECT_EQ(hx::ErrorID2String.at(100587), "hx_ApplicationAlreadyRunning");
    EXPECT_EQ(hx::ErrorID2String.at(102000), "sl_ApplicationCancelsPackage");
}

TEST(ErrorID, EveryNameReadsBackToItsCode)
{
    for (auto const& [code, name] : hx::ErrorID2String) {
        std::istringstream in(name);
        hx::ErrorID e = static_cast<hx::ErrorID>(-7);
        in >> e;
        EXPECT_FALSE(in.fail()) << name;
        EXPECT_EQ(e, code) << name;
    }
}

TEST(ErrorID, ReadsOneWordAndLeavesTheRest)
{
    std::istringstream in("  sl_TimeOut rest");
    hx::ErrorID e = hx::NoError;
    in >> e;
    EXPECT_TRUE(in.good());
    EXPECT_EQ(e, hx::sl_TimeOut);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, " rest");
}

TEST(ErrorID, UnknownNamesFailAndKeepTheTarget)
{
    for (char const* text : { "vorna_Success", "dl_MAPI_Error", "noerror", "", "   " }) {
        std::istringstream in(text);
        hx::ErrorID e = hx::sl_TimeOut;
        in >> e;
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(e, hx::sl_TimeOut) << text;
    }
}

TEST(ErrorID, TranslatesOsErrors)
{
    struct Case {
        uint32_t os;
        hx::ErrorID expected;
    } const cases[] = {
        { 0, hx::NoError },
        { EACCES, hx::hx_AccessDenied },
        { ECONNREFUSED, hx::sl_ConnectionRefused },
        { EHOSTUNREACH, hx::sl_ConnectionRefused },
        { EHOSTDOWN, hx::sl_ConnectionRefused },
        { 9000, hx::hx_UnknownOsNetworkError },
        { 11100, hx::hx_UnknownOsNetworkError },
        { 8999, hx::hx_UnknownOsError },
        { 11101, hx::hx_UnknownOsError },
        { ENOENT, hx::hx_UnknownOsError },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::getVornaErrorId(c.os), c.expected) << c.os;
}

TEST(ErrorID, LastErrorWithFallback)
{
    errno = 0;
    EXPECT_EQ(hx::getLastError(hx::sl_TimeOut), hx::sl_TimeOut);
    errno = ENOENT;
    EXPECT_EQ(hx::getLastError(hx::sl_TimeOut), hx::hx_UnknownOsError);
    errno = EACCES;
    EXPECT_EQ(hx::getLastError(), hx::hx_AccessDenied);
}

TEST(ErrorID, MergeKeepsTheFirstFailure)
{
    EXPECT_EQ(hx::merge(nullptr, hx::sl_ConnectionRefused), hx::sl_ConnectionRefused);

    hx::ErrorID target = hx::sl_TimeOut;
    EXPECT_EQ(hx::merge(&target, hx::sl_ConnectionRefused), hx::sl_TimeOut);
    EXPECT_EQ(target, hx::sl_TimeOut);

    target = hx::NoError;
    EXPECT_EQ(hx::merge(&target, hx::sl_ConnectionRefused), hx::sl_ConnectionRefused);
    EXPECT_EQ(target, hx::sl_ConnectionRefused);

    std::vector<hx::ErrorID> const list = { hx::NoError, hx::sl_TimeOut, hx::NoError, hx::sl_ConnectionRefused };
    EXPECT_EQ(hx::merge(list), hx::sl_ConnectionRefused);
    EXPECT_EQ(hx::merge(std::vector<hx::ErrorID> {}), hx::NoError);
    target = hx::NoError;
    EXPECT_EQ(hx::merge(&target, list), hx::sl_ConnectionRefused);
    EXPECT_EQ(target, hx::sl_ConnectionRefused);
    target = hx::sl_TimeOut;
    EXPECT_EQ(hx::merge(&target, list), hx::sl_TimeOut);
}

} // namespace
