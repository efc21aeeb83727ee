// Debian packages for the tests, built by the system's own dpkg-deb (independent of our code) from
// a control file and a few files.
#pragma once

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

// The package "hx-test-package" of that version, holding the files (path below the root, content),
// written to `file`; its path.
inline std::filesystem::path makeDebianPackage(std::filesystem::path const& file, std::string const& version,
    std::vector<std::pair<std::string, std::string>> const& files = {})
{
    TempDir staging;
    std::filesystem::create_directories(staging.path() / "DEBIAN");
    writeFile(staging.path() / "DEBIAN" / "control",
        "Package: hx-test-package\nVersion: " + version
            + "\nArchitecture: all\nMaintainer: Tests <tests@example.org>\nDescription: a package of the tests\n");
    for (auto const& [path, content] : files) {
        std::filesystem::create_directories((staging.path() / path).parent_path());
        writeFile(staging.path() / path, content);
    }
    ToolResult const built
        = runTool({ "dpkg-deb", "--root-owner-group", "--build", staging.path().string(), file.string() },
            { .errorsToOut = true });
    EXPECT_EQ(built.status, 0) << built.out;
    return file;
}

} // namespace hx::test
