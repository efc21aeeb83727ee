// The supporter's "installRemoteHost" on the customer's computer during a session, as a person
// meets it: the question over the in-session page, "Nein", then "Ja" with the progress dialog's
// "Abbrechen", then "Ja" with a setup from the stand-in's update repository that runs through the
// world's pkexec as administrator and writes down the arguments it got. The setup's archive is
// held at the repository (a FIFO the server waits on) so that the progress dialog stays up until
// the test has seen it.
#include "InstallRemoteHostSteps.h"

#include "hx_test/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::buttonOf;
using e2e::cInstallProgressTitle;
using e2e::cInstallQuestionTitle;
using e2e::E2eStep;
using e2e::showsButton;
using hx::test::AccessibleItem;

char const* const cSetupName = "rh-setup";

class InstallRemoteHostFlow : public e2e::InstallRemoteHostSteps {
protected:
    fs::path updateFolder() { return mWorld->server()["UPDATE_DIR"]; }
    fs::path archive() { return updateFolder() / (std::string(cSetupName) + ".zip"); }
    // Where the setup writes the arguments it was started with, one a line.
    fs::path setupRecord() { return mWorld->stubFolder() / "setup-arguments"; }

    // The setup's archive and the description that names it with its SHA-256 and length; the
    // program finds it through the machine's update address. The archive's bytes are returned and
    // the archive itself left to the test to serve.
    std::string publishSetup()
    {
        hx::test::TempDir staging;
        fs::path const program = staging.path() / "prog.sh";
        hx::test::writeFile(program,
            "#!/bin/sh\n#version=15.0.0.1\nprintf '%s\\n' \"$@\" > '" + setupRecord().string() + ".tmp'\nmv '"
                + setupRecord().string() + ".tmp' '" + setupRecord().string() + "'\n");
        fs::permissions(program, fs::perms(0755));
        fs::path const zip = staging.path() / "setup.zip";
        EXPECT_EQ(
            hx::test::runTool({ "zip", "-q", "-X", zip.string(), "prog.sh" }, { .folder = staging.path() }).status, 0);
        EXPECT_EQ(hx::test::runTool({ "zip", "-q", "-z", zip.string() }, { .input = "15.0.0.1\n" }).status, 0);
        std::string const url = mWorld->server()["UPDATE_URL"];
        hx::test::writeFile(updateFolder() / "updates.xml",
            update_test::description(url,
                application::test::rolePackage(
                    cSetupName, "remoteHostSetup", "15.0", "--install", update_test::checksOf(zip))));
        fs::path const settings = mWorld->sharedFolder() / "Tavolux" / "vorna.ini";
        hx::test::writeFile(settings, hx::test::readFile(settings) + "UpdateAdress=" + url + "updates.xml\n");
        return hx::test::readFile(zip);
    }

    // A fresh FIFO in the archive's place: the repository's server waits in it until the test
    // writes. A server still waiting in an earlier one keeps that one.
    void holdArchive()
    {
        fs::remove(archive());
        ASSERT_EQ(::mkfifo(archive().c_str(), 0644), 0);
    }
    // Gives the waiting server `bytes` as the archive; false when nobody waited within `ms`.
    bool serveArchive(std::string const& bytes, int ms = 60000)
    {
        int writer = -1;
        if (!hx::test::eventually([&] { return (writer = ::open(archive().c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, ms))
            return false;
        ::fcntl(writer, F_SETFL, 0);
        bool const written = ::write(writer, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        ::close(writer);
        return written;
    }
};

TEST_F(InstallRemoteHostFlow, TheSupporterInstallsTheRemoteHostOnlyWithThePersonsYes)
{
    std::string const setup = publishSetup();
    ASSERT_FALSE(HasFailure());
    hx::test::RecordingStubs& stubs = mWorld->stubs();
    std::string user;
    {
        E2eStep step(desktop(), "install-1-session");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        user = controlledSession(step);
        ASSERT_FALSE(user.empty());
        stubs.forget("pkexec");
    }
    {
        E2eStep step(desktop(), "install-2-no");
        std::string const ticket = askToInstall(user);
        ASSERT_FALSE(ticket.empty());
        std::vector<AccessibleItem> const items = question(step);
        ASSERT_TRUE(desktop().click(buttonOf(items, cInstallQuestionTitle, "Nein")));
        EXPECT_EQ(answerTo(ticket), "error 100540");
        EXPECT_FALSE(showsButton(mWorld->shownItems(), cInstallQuestionTitle, "Nein"));
        EXPECT_FALSE(progressShown());
    }
    {
        E2eStep step(desktop(), "install-3-cancelled");
        holdArchive();
        std::string const ticket = askToInstall(user);
        ASSERT_FALSE(ticket.empty());
        std::vector<AccessibleItem> const items = consented(step);
        ASSERT_TRUE(desktop().click(buttonOf(items, cInstallProgressTitle, "Abbrechen")));
        EXPECT_EQ(answerTo(ticket), "error 100202");
        // The download the cancel left waiting gets nothing; nothing is set up either way.
        serveArchive("", 5000);
        EXPECT_TRUE(hx::test::eventually([&] { return !progressShown(); }, 30000)) << "the progress dialog stays";
        EXPECT_TRUE(stubs.calls("pkexec").empty()) << ::testing::PrintToString(stubs.calls("pkexec"));
        EXPECT_FALSE(fs::exists(setupRecord()));
    }
    {
        E2eStep step(desktop(), "install-4-yes");
        holdArchive();
        std::string const ticket = askToInstall(user);
        ASSERT_FALSE(ticket.empty());
        consented(step);
        ASSERT_TRUE(serveArchive(setup)) << "the program did not fetch the setup";
        EXPECT_EQ(answerTo(ticket), "result []");
        EXPECT_TRUE(hx::test::eventually([&] { return !progressShown(); }, 30000)) << "the progress dialog stays";
        // pkexec systemd-run --unit=... --collect --quiet -- <setup> <arguments>
        std::vector<hx::test::RecordingStubs::Call> const calls = stubs.calls("pkexec");
        ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
        auto const program = std::find_if(calls[0].begin(), calls[0].end(),
            [](std::string const& word) { return fs::path(word).filename() == "prog.sh"; });
        ASSERT_NE(program, calls[0].end()) << ::testing::PrintToString(calls[0]);
        EXPECT_NE(std::find(calls[0].begin(), program, "systemd-run"), program) << ::testing::PrintToString(calls[0]);
        std::string const company = mWorld->accountNumber().substr(mWorld->accountNumber().find('~') + 1);
        ASSERT_FALSE(company.empty());
        EXPECT_TRUE(std::all_of(company.begin(), company.end(), [](char c) { return c >= '0' && c <= '9'; }))
            << company;
        std::vector<std::string> const expected { "--install", "/CompanyAccountId=F" + company, "/InSessionInstall" };
        EXPECT_EQ(std::vector<std::string>(program + 1, calls[0].end()), expected);
        // The setup itself ran, as root, with the same words.
        std::vector<std::string> recorded;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                if (!fs::exists(setupRecord()))
                    return false;
                std::string const text = hx::test::readFile(setupRecord());
                recorded.clear();
                for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
                    recorded.push_back(text.substr(begin, end - begin));
                return true;
            },
            30000))
            << "the setup did not run";
        EXPECT_EQ(recorded, expected);
    }
}

} // namespace
