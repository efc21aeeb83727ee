#include "transport/private/unix/SSH_ClientKey.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(SSHClientKey, TakenOnlyFromAFileOfOursClosedToOthers)
{
    hx::test::TempDir dir;
    std::string const key = "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";
    auto file = [&](char const* name, std::string const& content, unsigned mode) {
        std::string path = (dir.path() / name).string();
        hx::test::writeFile(path, content);
        chmod(path.c_str(), mode);
        return path;
    };
    struct Case {
        char const* name;
        std::function<std::string()> make;
        bool taken;
    };
    Case const cases[] = {
        { "owner read and write", [&] { return file("rw", key, 0600); }, true },
        { "owner read only", [&] { return file("r", key, 0400); }, true },
        { "group may read", [&] { return file("group", key, 0640); }, false },
        { "others may write", [&] { return file("others", key, 0602); }, false },
        { "empty", [&] { return file("empty", "", 0600); }, false },
        { "larger than any key", [&] { return file("large", std::string(sl::cMaxClientKeyBytes + 1, 'k'), 0600); },
            false },
        { "a link to a good file",
            [&] {
                std::string link = (dir.path() / "link").string();
                std::filesystem::create_symlink(file("target", key, 0600), link);
                return link;
            },
            false },
        { "a folder", [&] { return dir.path().string(); }, false },
        { "missing", [&] { return (dir.path() / "none").string(); }, false },
        { "no path", [] { return std::string(); }, false },
        { "another user's",
            [&] {
                std::string path = file("foreign", key, 0600);
                // As root the file can be given away; otherwise it is ours and this case is moot.
                if (geteuid() == 0 && chown(path.c_str(), 65534, 65534) != 0)
                    ADD_FAILURE() << "chown";
                return geteuid() == 0 ? path : std::string();
            },
            false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got = "left over";
        hx::ErrorID result = sl::readClientKeyFile(c.make(), &got);
        EXPECT_EQ(result, c.taken ? hx::NoError : hx::sl_WrongSSHTunnelCredentials);
        EXPECT_EQ(got, c.taken ? key : std::string());
    }
}
