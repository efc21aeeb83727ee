#include "domainmodel/impl/private/SessionLogFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace application::dm;

namespace {

struct TextCase {
    std::string stored;
    std::string expected;
};

class SessionLogText : public ::testing::TestWithParam<TextCase> { };

TEST_P(SessionLogText, BlanksAroundAreDroppedAndNothingLeftGivesTheDefault)
{
    EXPECT_EQ(sessionLogText(GetParam().stored, "/default/"), GetParam().expected) << "'" << GetParam().stored << "'";
}

INSTANTIATE_TEST_SUITE_P(Texts, SessionLogText,
    ::testing::Values(TextCase { "  \n", "/default/" }, TextCase { "", "/default/" },
        TextCase { "\r\n\t /logs/a b/ \r\n", "/logs/a b/" }, TextCase { "/logs/", "/logs/" }, TextCase { "x", "x" }));

struct DriveCase {
    char const* what;
    std::string path;
    std::string applicationFolder;
    std::string expected;
};

class MobileAppPath : public ::testing::TestWithParam<DriveCase> { };

TEST_P(MobileAppPath, KeepsAFolderOnTheStartDriveRelativeToIt)
{
    DriveCase const& given = GetParam();
    EXPECT_EQ(pathForMobileApp(given.path, given.applicationFolder), given.expected) << given.what;
}

INSTANTIATE_TEST_SUITE_P(Paths, MobileAppPath,
    ::testing::Values(DriveCase { "same drive, other case", "e:\\Logs\\Session History", "E:\\App",
                          "%AppStartDrive%Logs\\Session History" },
        DriveCase { "same drive", "E:\\x", "E:\\App", "%AppStartDrive%x" },
        DriveCase { "three characters", "E:\\", "e:\\App", "%AppStartDrive%" },
        DriveCase { "two characters", "E:", "E:\\App", "E:" },
        DriveCase { "other drive", "F:\\Logs", "E:\\App", "F:\\Logs" },
        DriveCase { "same first character only", "E;\\Logs", "E:\\App", "E;\\Logs" },
        DriveCase { "no application folder", "E:\\Logs", "", "E:\\Logs" },
        DriveCase { "folders without drive", "/home/x/Logs", "/home/app", "/home/x/Logs" }));

} // namespace
