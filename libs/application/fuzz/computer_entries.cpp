// Fuzz target of the stored forms that any holder of a company's computer list or of a computer
// object may write: the first byte chooses the form, the rest is the value. 0: an entry of the
// computer list; 1: the list's folder set; 2: a user entry of a computer. Whatever the value holds,
// nothing crashes, and:
//   - a value that reads is listed once, and written back it reads again to the same text;
//   - a value that does not read is left out: the list or the computer answers as without it.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/computer/Computer.h"

#include <cstdint>
#include <string>

namespace {

using application::dm::AssignedComputers;
using application::dm::Computer;
using hx::test::fuzzRequire;

void entry(std::string const& text)
{
    SmartPtr<AssignedComputers> list(new AssignedComputers());
    list->setIdentity("AssignedComputers~A1");
    list->combine({ { "AssignedComputer~Computer{TILDE}f", text } }, "1.0");
    auto const entries = list->assignedComputers();
    fuzzRequire(entries.size() <= 1);
    if (entries.empty())
        return;
    std::string const written = entries.front()->asJsonString();
    SmartPtr<AssignedComputers> again(new AssignedComputers());
    again->combine({ { "AssignedComputer~Computer{TILDE}f", written } }, "1.0");
    auto const reread = again->assignedComputers();
    fuzzRequire(reread.size() == 1 && reread.front()->asJsonString() == written);
}

void folders(std::string const& text)
{
    SmartPtr<AssignedComputers> list(new AssignedComputers());
    list->setIdentity("AssignedComputers~A1");
    std::string const key = "HierarchyDirectories~AssignedComputers{TILDE}A1";
    list->combine({ { key, text } }, "1.0");
    auto const read = list->hierarchyDirectories();
    list->update(read);
    fuzzRequire(list->hierarchyDirectories() == read);
}

void description(std::string const& text)
{
    SmartPtr<Computer> computer(new Computer());
    computer->setIdentity("Computer~f");
    computer->combine({ { "TemporaryUserDescription~f", text }, { "RemoteAccessPolicy", "1" } }, "1.0");
    auto const read = computer->allUserDescriptions();
    fuzzRequire(read.size() <= 1);
    // The stored policy counts only while a remote host's logged-on or console user is signed on.
    bool const remoteHostUser = !read.empty() && read.begin()->second->mProductRole == vorna::remoteHost
        && (read.begin()->second->mUserType == "LoggedOnUser" || read.begin()->second->mUserType == "ConsoleUser");
    fuzzRequire(computer->isForbidden() == remoteHostUser);
    if (read.empty())
        return;
    std::string const written = read.begin()->second->asJsonString();
    SmartPtr<Computer> again(new Computer());
    again->combine({ { "TemporaryUserDescription~f", written } }, "1.0");
    auto const reread = again->allUserDescriptions();
    fuzzRequire(reread.size() == 1 && reread.begin()->second->asJsonString() == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    hx::test::runOn(hx::test::fuzzWorker("computer entries"), [&] {
        switch (data[0] % 3) {
        case 0:
            entry(text);
            break;
        case 1:
            folders(text);
            break;
        default:
            description(text);
            break;
        }
    });
    return 0;
}
