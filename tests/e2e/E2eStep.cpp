#include "E2eStep.h"

#include "hx_test/TestSupport.h"

#include <utility>

namespace e2e {

E2eStep::E2eStep(hx::test::UiSession const& desktop, std::string name)
    : mDesktop(desktop)
    , mName(std::move(name))
    , mTrace(__FILE__, __LINE__, "step \"" + mName + "\"")
{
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

std::string atspiDump(hx::test::UiSession const& desktop)
{
    std::string dump;
    for (hx::test::AccessibleItem const& item : desktop.accessible()) {
        for (std::string const* field : { &item.window, &item.role, &item.name, &item.description, &item.text }) {
            for (char const c : *field)
                dump += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
            dump += '\t';
        }
        dump += item.showing ? "showing\n" : "hidden\n";
    }
    return dump;
}

} // namespace e2e
