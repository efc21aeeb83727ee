// Where an update may write: places inside the component repository pass; absolute places
// elsewhere, relative ones, ".." elements, a sibling folder whose name starts like the repository's
// and symbolic links inside it are refused with hx_WrongName and one log line. The same holds for
// the places an item of a description names once its macros are expanded.
#include "update/RepositoryConfinement.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "update/GenericUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using service::GenericUpdate;

size_t refusalLines(std::string const& log)
{
    size_t count = 0;
    for (size_t at = log.find("update refused"); at != std::string::npos; at = log.find("update refused", at + 1))
        ++count;
    return count;
}

// A repository folder with a real folder, a link to a folder outside and a link to a file outside.
class RepositoryConfinementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(mOuter.path() / "repo/inner");
        std::filesystem::create_directories(mOuter.path() / "outside");
        hx::test::writeFile(mOuter.path() / "outside/file.sh", "#!/bin/sh\n");
        std::filesystem::create_directory_symlink(mOuter.path() / "outside", mOuter.path() / "repo/link");
        std::filesystem::create_symlink(mOuter.path() / "outside/file.sh", mOuter.path() / "repo/inner/file.sh");
    }

    std::string root() const { return mOuter.dir() + "repo/"; }

    hx::test::TempDir mOuter;
};

TEST_F(RepositoryConfinementTest, PlacesInsideTheRepositoryPassAndAllOthersAreRefused)
{
    struct Case {
        std::string path;
        bool accepted;
    };
    std::string const r = root();
    Case const cases[] = {
        { r + "app/2.1.0.5/app.sh", true },
        { r + "app/$(version)/", true },
        { r, true },
        { r.substr(0, r.size() - 1), true },
        { r + "a/./b.sh", true },
        { r + "inner/new.sh", true },
        { r + "..app/file", true },
        { "/etc/passwd", false },
        { "app/app.sh", false },
        { "", false },
        { r + "..", false },
        { r + "../x", false },
        { r + "app/../../x", false },
        { r + "app\\..\\..\\x", false },
        { r.substr(0, r.size() - 1) + "2/x", false },
        { r + std::string("a\0b", 3), false },
        { r + "link", false },
        { r + "link/x.sh", false },
        { r + "inner/file.sh", false },
    };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        hx::ErrorID error = hx::NoError;
        std::string const log
            = hx::test::LogCapture::loggedBy([&] { error = service::checkRepositoryPlace("item", c.path, r); });
        EXPECT_EQ(error, c.accepted ? hx::NoError : hx::hx_WrongName) << c.path;
        EXPECT_EQ(refusalLines(log), c.accepted ? 0u : 1u) << c.path << "\n" << log;
    }
    EXPECT_FALSE(service::isInsideRepository(r + "x", "")) << "no repository, no place";
    EXPECT_FALSE(service::isInsideRepository(r + "x", r.substr(0, r.size() - 1))) << "a root names a folder";
    EXPECT_TRUE(service::isInsideRepository(r + "link/x.sh", r)) << "the text alone does not see links";
}

// The texts of a description's item: what its macros expand to decides, and every place the
// record names counts (the file, its archive beside it and its place in the package's folder).
TEST_F(RepositoryConfinementTest, ItemsOfADescriptionMustStayInTheRepository)
{
    struct Case {
        char const* local;
        char const* remote;
        char const* entry; // the package's main item
        char const* packageName;
        bool accepted;
    };
    Case const cases[] = {
        { "$(localrepository)app/$(version)/app.sh", "$(main)/app.zip", "", "app", true },
        { "$(localrepository)app/$(version)/", "$(main)/app.zip", "", "app", true },
        { "$(localrepository)$(packagename)/$(version)/app.sh", "$(main)/app.zip", "", "app", true },
        { "$(localrepository)lib/lib.so", "$(main)/lib.zip", "$(localrepository)app/app.sh", "app", true },
        { "/tmp/elsewhere/app.sh", "$(main)/app.zip", "", "app", false },
        { "app.sh", "$(main)/app.zip", "", "app", false },
        { "$(localrepository)../x/app.sh", "$(main)/app.zip", "", "app", false },
        { "$(localrepository)$(packagename)/app.sh", "$(main)/app.zip", "", "../../x", false },
        { "$(localrepository)app/", "$(main)/..", "", "app", false },
        { "$(localrepository)link/app.sh", "$(main)/app.zip", "", "app", false },
        { "$(localrepository)lib/lib.so", "$(main)/lib.zip", "/opt/app/app.sh", "app", false },
    };
    GenericUpdate updater;
    updater.overrule({ { "$(localrepository)", root() } });
    EXPECT_EQ(updater.repositoryRoot(), root());
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        GenericUpdate::Macros const macros { { "$(main)", "http://repo/base" }, { "$(packagename)", c.packageName } };
        auto item = vorna::Item::create(nullptr, c.local, c.remote, "", "", macros);
        auto entry = *c.entry != '\0' ? vorna::Item::create(nullptr, c.entry, "r", "", "", macros) : item;
        GenericUpdate::Macros const engine { { "$(localrepository)", root() } };
        auto paths = updater.createItemPathsFromItem(item, entry, &engine);
        hx::ErrorID error = hx::NoError;
        std::string const log = hx::test::LogCapture::loggedBy([&] { error = updater.confineToRepository(*paths); });
        EXPECT_EQ(error, c.accepted ? hx::NoError : hx::hx_WrongName) << c.local << " " << c.packageName;
        EXPECT_EQ(refusalLines(log), c.accepted ? 0u : 1u) << c.local << "\n" << log;
    }
}

} // namespace
