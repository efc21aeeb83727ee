// Fuzz target of the rezevi-zara configurator's command line and its password sources, as a script
// hands them over: the bytes are, split at the first two zero bytes, the command line as the
// program joins it, the configurator's standard input, and the content of an owner-only password
// file, which the word "@file" of the command line names. The check of the options runs first, then
// the password reader, as the configurator runs them.
// Oracle: both answer without a fault; a refusal is one line ending in "nothing is set" and
// leaves no password; a password holds no line end; no refusal tells a password that came from
// standard input or from the file (unless the command line itself holds its text, or the refusal
// says the same with those sources blanked).
#include "startup/Templates/ConfiguratorOptions.h"
#include "startup/Templates/ConfiguratorPasswords.h"

#include "command_line/commandLineArgument.h"
#include "command_line/commandLineInterface.h"

#include "hx_test/FuzzWorker.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using application::controller::ConfiguratorOptions;
using application::controller::ConfiguratorPasswords;
using hx::test::fuzzRequire;

// One owner-only folder for the whole run; its password file is written anew for every input.
std::filesystem::path const& passwordFile()
{
    static std::filesystem::path const file = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "configurator_options_XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        return std::filesystem::path(folder) / "password";
    }();
    return file;
}

std::string firstLine(std::string const& text)
{
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool endsAsRefusal(std::string const& line)
{
    std::string const end = ": nothing is set";
    return line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0
        && line.find('\n') == std::string::npos;
}

struct Outcome {
    std::string unusable;
    std::string refusal;
};

// Both checks as the configurator runs them, the oracles that need no second run on the way.
Outcome checked(std::string commandLine, std::string const& input, std::string const& fileContent)
{
    {
        std::ofstream file(passwordFile(), std::ios::binary | std::ios::trunc);
        file << fileContent;
    }
    std::filesystem::permissions(
        passwordFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (size_t at = commandLine.find("@file"); at != std::string::npos; at = commandLine.find("@file", at))
        commandLine.replace(at, 5, passwordFile().string());

    hx::commandLineInterface process("", nullptr, false);
    process.addArgument("enableLog", "", 0, hx::cLArgInteger(), hx::cLArgInteger(), hx::cLArgString(""));
    hx::commandLineInterface options(commandLine, nullptr, false);
    Outcome outcome;
    outcome.unusable = ConfiguratorOptions::unusable(options, &process);
    fuzzRequire(outcome.unusable.empty() || endsAsRefusal(outcome.unusable));

    std::istringstream standardInput(input);
    ConfiguratorPasswords passwords;
    hx::ErrorID const read = ConfiguratorPasswords::read(options, standardInput, &passwords, &outcome.refusal);
    fuzzRequire((read == hx::NoError) == outcome.refusal.empty());
    if (read != hx::NoError) {
        fuzzRequire(!passwords.settingsDialog && !passwords.access);
        fuzzRequire(outcome.refusal.find('\n') == std::string::npos);
    }
    for (auto const* password : { &passwords.settingsDialog, &passwords.access })
        if (*password)
            fuzzRequire(password->value().find('\n') == std::string::npos);
    return outcome;
}

// The same bytes but for line ends, each one '#': a source of the same lines that tells nothing.
std::string blanked(std::string text)
{
    for (char& c : text)
        if (c != '\n' && c != '\r')
            c = '#';
    return text;
}

// A secret that the command line does not hold itself may not be told by a refusal: told, that is,
// where the refusal holds it and the one of the blanked sources does not (a refusal's own words may
// hold any short text).
void neverTold(std::string const& refusal, std::string const& blankRefusal, std::string const& secret,
    std::string const& commandLine)
{
    if (secret.size() >= 6 && commandLine.find(secret) == std::string::npos)
        fuzzRequire(refusal.find(secret) == std::string::npos || blankRefusal.find(secret) != std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    size_t const firstZero = bytes.find('\0');
    size_t const secondZero = firstZero == std::string::npos ? std::string::npos : bytes.find('\0', firstZero + 1);
    std::string const commandLine = bytes.substr(0, firstZero);
    std::string const input
        = firstZero == std::string::npos ? std::string() : bytes.substr(firstZero + 1, secondZero - firstZero - 1);
    std::string const fileContent = secondZero == std::string::npos ? std::string() : bytes.substr(secondZero + 1);

    Outcome const told = checked(commandLine, input, fileContent);
    Outcome const blank = checked(commandLine, blanked(input), blanked(fileContent));
    for (std::string const& secret : { firstLine(input), firstLine(fileContent) }) {
        neverTold(told.unusable, blank.unusable, secret, commandLine);
        neverTold(told.refusal, blank.refusal, secret, commandLine);
    }
    return 0;
}
