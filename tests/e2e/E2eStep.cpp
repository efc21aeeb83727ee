/*
 * Records what the desktop showed during a named step of a test. The constructor clears that
 * step's closing files, recordShowing() takes numbered snapshots in between, and the destructor
 * leaves the final picture and dump. Both the checks and the files go through atspiDump(), and
 * dumpShows() relies on its line format, so the two must change together.
 */
#include "E2eStep.h"

#include "hx_test/TestSupport.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace e2e {

E2eStep::E2eStep(hx::test::UiSession const& desktop, std::string name)
    : mDesktop(desktop)
    , mName(std::move(name))
    , mTrace(__FILE__, __LINE__, "step \"" + mName + "\"")
{
    // An earlier run's closing files go first, so a picture found afterwards was taken by this
    // run.
    std::filesystem::create_directories(folder());
    std::filesystem::remove(file("png"));
    std::filesystem::remove(file("atspi.txt"));
}

E2eStep::~E2eStep()
{
    // The pointer is part of the picture: it stays where the step left it.
    if (!mDesktop.shoot("root", file("png")))
        ADD_FAILURE() << "step \"" << mName << "\": no picture of the screen";
    hx::test::writeFile(file("atspi.txt"), atspiDump(mDesktop));
}

std::filesystem::path E2eStep::folder()
{
    return HX_E2E_RECORD_DIR;
}

std::filesystem::path E2eStep::file(std::string const& suffix) const
{
    return folder() / (mName + "." + suffix);
}

bool E2eStep::recordShowing(std::vector<std::string> const& texts)
{
    // One dump is both written and searched, so the file named in a failure holds exactly what was
    // checked.
    std::string const dump = atspiDump(mDesktop);
    hx::test::writeFile(file(std::to_string(++mRecords) + ".atspi.txt"), dump);
    bool all = true;
    for (std::string const& text : texts) {
        if (!dumpShows(dump, text)) {
            ADD_FAILURE() << "step \"" << mName << "\": \"" << text << "\" shows nowhere in "
                          << file(std::to_string(mRecords) + ".atspi.txt");
            all = false;
        }
    }
    return all;
}

namespace {

// Keeps one object on one line: a name "a", line break, "b" becomes a\nb in four visible
// characters.
std::string dumpField(std::string const& text)
{
    std::string field;
    for (char const c : text)
        field += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return field;
}

} // namespace

std::string atspiDump(hx::test::UiSession const& desktop)
{
    std::string dump;
    for (hx::test::AccessibleItem const& item : desktop.accessible()) {
        for (std::string const* field : { &item.window, &item.role, &item.name, &item.description, &item.text })
            dump += dumpField(*field) + '\t';
        dump += item.showing ? "showing\n" : "hidden\n";
    }
    return dump;
}

bool dumpShows(std::string const& dump, std::string const& text)
{
    std::string const wanted = dumpField(text);
    std::size_t begin = 0;
    while (begin < dump.size()) {
        std::size_t const end = std::min(dump.find('\n', begin), dump.size());
        std::string_view const line(dump.data() + begin, end - begin);
        // Fields hold no raw tab, so this ending is the state column, and an escaped text cannot
        // match across two fields.
        if (line.ends_with("\tshowing") && line.find(wanted) != std::string_view::npos)
            return true;
        begin = end + 1;
    }
    return false;
}

} // namespace e2e
