#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "vorna/RemoteProcessOptions.h"
#include "vorna/VornaStartModeConfig.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hx::threading::ProcessOptions;
using service::remote_process::defaultProcessOptions;

void expectSameRecord(ProcessOptions const& a, ProcessOptions const& b)
{
    EXPECT_EQ(a.mConsoleSession, b.mConsoleSession);
    EXPECT_EQ(a.mExecutable, b.mExecutable);
    EXPECT_EQ(a.mCommandLine, b.mCommandLine);
    EXPECT_EQ(a.mDesktop, b.mDesktop);
    EXPECT_EQ(a.mWorkingDir, b.mWorkingDir);
    EXPECT_EQ(a.mUser, b.mUser);
    EXPECT_EQ(a.mDomain, b.mDomain);
    EXPECT_EQ(a.mPassword, b.mPassword);
    EXPECT_EQ(a.mElevationType, b.mElevationType);
    EXPECT_EQ(a.mApplicationFlags, b.mApplicationFlags);
}

ProcessOptions someOptions()
{
    return ProcessOptions("/opt/tool/bin/run \"x\"", "--flag \"quoted value\" 'single'",
        hx::threading::CreationFlagsNone, hx::threading::ActiveConsoleSessionId, "Desk \"top\"", "/tmp/work dir",
        "user", "DOMAIN", "pa\"ss", static_cast<hx::threading::VISTA_ELEVATION_TYPE>(3), 7, 8, 9);
}

TEST(ProcessOptionsRecord, DefaultRecordHasTheDocumentedValues)
{
    service::remote_process::ProcessOptions record;
    ProcessOptions const& o = record.mOptions;
    EXPECT_EQ(o.mConsoleSession, hx::threading::CurrentSessionId);
    EXPECT_EQ(o.mDesktop, "WinSta0\\Default");
    EXPECT_EQ(o.mElevationType, 1);
    EXPECT_EQ(o.mApplicationFlags, 1);
    EXPECT_TRUE(o.mExecutable.empty() && o.mCommandLine.empty() && o.mWorkingDir.empty() && o.mUser.empty()
        && o.mDomain.empty() && o.mPassword.empty());
}

TEST(ProcessOptionsRecord, WritesTenPropertiesInWireOrder)
{
    std::string const xml = vorna::processOptionsAsString(defaultProcessOptions());
    EXPECT_EQ(xml,
        "<Msg>\n"
        "\t<Val type=\"ProcessOptions\" isComplex=\"true\">\n"
        "\t\t<Val val=\"-2\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"WinSta0\\Default\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"\"/>\n"
        "\t\t<Val val=\"1\"/>\n"
        "\t\t<Val val=\"1\"/>\n"
        "\t</Val>\n"
        "</Msg>\n\n");
    auto const type = service::remote_process::ProcessOptions::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
}

TEST(ProcessOptionsRecord, XmlIsWellFormedForXmllint)
{
    hx::test::TempFile file(".xml", vorna::processOptionsAsString(someOptions()));
    auto const result = hx::test::runTool({ "xmllint", "--noout", file.path().string() }, { .errorsToOut = true });
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
}

TEST(ProcessOptionsRecord, RoundTripKeepsEveryFieldButTheMatchValues)
{
    ProcessOptions const original = someOptions();
    ProcessOptions back(defaultProcessOptions());
    ASSERT_EQ(vorna::processOptionsFromString(vorna::processOptionsAsString(original), back), hx::NoError);
    expectSameRecord(back, original);
    EXPECT_EQ(back.mMatchValue1, 0u);
    EXPECT_EQ(back.mMatchValue2, 0u);
    EXPECT_EQ(back.mMatchValue3, 0u);
}

TEST(ProcessOptionsRecord, RefusesTextsThatAreNotAWholeRecord)
{
    std::string const good = vorna::processOptionsAsString(someOptions());
    std::string missingValue = good;
    size_t const cut = missingValue.find("\t\t<Val type=\"xs:string\"");
    missingValue.erase(cut, missingValue.find('\n', cut) + 1 - cut);
    std::string otherType = good;
    otherType.replace(otherType.find("ProcessOptions"), 14, "ProcessOptionZ");
    for (std::string const& bad : { std::string(), std::string("not xml"), std::string("<Msg></Msg>"),
             good.substr(0, good.size() / 2), missingValue, otherType }) {
        ProcessOptions target = someOptions();
        EXPECT_EQ(vorna::processOptionsFromString(bad, target), hx::hx_WrongParameter) << bad;
        expectSameRecord(target, someOptions());
    }
}

} // namespace
