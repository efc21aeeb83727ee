// The record seeds of the session resource's fuzz target must read, or the target's record path
// starts from nothing.
#include "domainmodel/computer/WindowsSessionResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(SessionResourceSeeds, EveryRecordSeedReadsInTheVersionItNames)
{
    // The second byte picks "1.0", "1.1", "1.2", "1.3" or "*", as the target does.
    char const* const versions[] = { "1.0", "1.1", "1.2", "1.3", "*" };
    for (std::string const file : { "record-1.0", "record-1.3", "record-any" }) {
        std::ifstream in(
            std::string(HX_TEST_SOURCE_DIR) + "/../fuzz/corpus/session_resource/" + file, std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 2u) << file;
        EXPECT_EQ(bytes[0] % 4, 0) << file << " takes the record path";
        std::string const version = versions[static_cast<unsigned char>(bytes[1]) % 5];
        SmartPtr<application::dm::WindowsSessionResourceImpl> const copy(
            new application::dm::WindowsSessionResourceImpl());
        copy->setForeignCopy(true);
        copy->setAddr("homeF/WindowsSessionResource~f");
        EXPECT_TRUE(copy->fromJsonString(bytes.substr(2), version)) << file << " as " << version;
        EXPECT_EQ(copy->ownProcessId(), 4242) << file;
    }
}

} // namespace
