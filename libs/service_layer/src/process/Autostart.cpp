#include "process/Autostart.h"

#include "FullLog.h"
#include "io/Path.h"
#include "io/unix/WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace service {

namespace {

char const* const cEntryStem = "de.tavolux.kundenmodul";
char const* const cProgramName = "tvx_client";

std::string autostartFolder()
{
    if (char const* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/autostart";
    char const* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/autostart";
}

// One argument of an Exec line: in double quotes, with the four characters that stay special
// inside them escaped.
std::string quotedArgument(std::string const& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The value escapes of the entry format, after the Exec line's own: "%" starts a field code and a
// backslash starts a value escape.
std::string escapedExecValue(std::string const& line)
{
    std::string out;
    for (char c : line) {
        if (c == '%')
            out += '%';
        else if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

bool holdsControlCharacter(std::string const& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

void enable(std::string const& target)
{
    HX_LOG(LogProfile) << "enableAutostart" << std::endl;
    configureAndCopyAutostartPlistFile(target);
}

void disable(std::string const& target)
{
    HX_LOG(LogProfile) << "disableAutostart" << std::endl;
    removeAutostartPlistFile(target);
}

bool isEnabled(std::string const& target)
{
    std::error_code ignored;
    return std::filesystem::exists(target, ignored);
}

} // namespace

std::string autostartFileAlways()
{
    return autostartFolder() + "/" + cEntryStem + ".desktop";
}

std::string autostartFileOnce()
{
    return autostartFolder() + "/" + cEntryStem + ".once.desktop";
}

std::string autostartEntryFor(std::string const& program)
{
    if (program.empty() || holdsControlCharacter(program))
        return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Riduve-Rozav\n"
           "Exec="
        + escapedExecValue(quotedArgument(program))
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

void configureAndCopyAutostartPlistFile(std::string const& target)
{
    std::string const& folder = hx::io::Path::mApplicationDirectory;
    std::string const program
        = folder.empty() ? std::string() : hx::io::Path::StripFinalSeparator(folder) + "/" + cProgramName;
    std::string const entry = autostartEntryFor(program);
    if (entry.empty()) {
        HX_LOG(LogError) << "no autostart entry for the program path " << program << std::endl;
        return;
    }
    std::filesystem::path const targetPath(target);
    if (hx::io::Path(targetPath.string(), true).CreatePath() != hx::NoError) {
        HX_LOG(LogError) << "cannot make the autostart folder " << targetPath.parent_path() << std::endl;
        return;
    }
    // Written beside the target and renamed over it, so a reader never sees half an entry.
    // Appended apart: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "." + text.
    std::string name(1, '.');
    name.append(targetPath.filename().string()).append(".XXXXXX");
    std::string pattern = (targetPath.parent_path() / name).string();
    int const fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        HX_LOG(LogError) << "cannot write the autostart entry " << target << ", errno " << errno << std::endl;
        return;
    }
    bool const written = hx::io::writeAll(fd, entry.data(), entry.size());
    bool const closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(pattern.c_str(), target.c_str()) != 0) {
        HX_LOG(LogError) << "cannot write the autostart entry " << target << ", errno " << errno << std::endl;
        ::unlink(pattern.c_str());
    }
}

void removeAutostartPlistFile(std::string const& target)
{
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        HX_LOG(LogError) << "cannot remove the autostart entry " << target << ", errno " << errno << std::endl;
}

void Autostart::enableAlways()
{
    enable(autostartFileAlways());
}

void Autostart::disableAlways()
{
    disable(autostartFileAlways());
}

bool Autostart::isAlwaysEnabled()
{
    return isEnabled(autostartFileAlways());
}

void Autostart::enableOnce()
{
    enable(autostartFileOnce());
}

void Autostart::disableOnce()
{
    disable(autostartFileOnce());
}

bool Autostart::isOnceEnabled()
{
    return isEnabled(autostartFileOnce());
}

} // namespace service
