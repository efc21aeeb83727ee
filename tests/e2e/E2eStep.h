// One step of an end-to-end flow, as a scope: a failure inside it names the step, and at its end
// the step leaves what a person saw then in the build folder's e2e/ folder: `<name>.png`, the
// whole screen as `import` takes it, and `<name>.atspi.txt`, the accessible objects of every
// application on the desktop, one a line. A step whose texts are gone by its end (a notice
// closed, the program ended) records them while they show, in `<name>.<n>.atspi.txt`. Made and
// ended on the test's thread.
#pragma once

#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

class E2eStep {
public:
    E2eStep(hx::test::UiSession const& desktop, std::string name);
    ~E2eStep();
    E2eStep(E2eStep const&) = delete;
    E2eStep& operator=(E2eStep const&) = delete;

    // Where this flow's records go: the build folder's e2e/ folder.
    static std::filesystem::path folder();
    // The file of this step named `suffix` ("png", "atspi.txt", "diff.png").
    std::filesystem::path file(std::string const& suffix) const;
    // Writes the desktop's accessible objects now, as the next `<name>.<n>.atspi.txt`, and expects
    // each text verbatim in that dump, in a showing object; answers whether all were there.
    bool recordShowing(std::vector<std::string> const& texts);

private:
    hx::test::UiSession const& mDesktop;
    std::string mName;
    int mRecords = 0;
    ::testing::ScopedTrace mTrace;
};

// The accessible objects of the desktop's applications as E2eStep writes them: one a line, the
// window, role, name, description, text and whether it shows, tab-separated; line breaks and tabs
// inside a field written as a backslash and "n" or "t".
std::string atspiDump(hx::test::UiSession const& desktop);
// Whether one showing line of such a dump holds `text` (with its line breaks) inside one field.
bool dumpShows(std::string const& dump, std::string const& text);

} // namespace e2e
