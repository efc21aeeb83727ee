// The two passwords the rezevi-zara configurator sets, read without putting them where every local
// user can read them. Each password comes from one of three places:
//   --setSettingsDialogPassword <text>, --setAccessPassword <text>: the text itself (readable by
//       every local user in the process list; kept for old callers, and warned about in the log);
//   the value "-": one line of standard input; when both passwords read standard input, the
//       settings-dialog password is the first line and the access password the second;
//   --setSettingsDialogPasswordFile <path>, --setAccessPasswordFile <path>: the first line of that
//       file, which must be a regular file of the running user that no one else may read or
//       write (no group or other bits); a symbolic link is refused.
// A line end ("\n" or "\r\n") is not part of the password. A password named twice (text and
// file), a password option without its value, a refused file, or standard input that ends before
// the line is a refusal: nothing is set.
//
// Runs on the thread that applies the options; reads standard input and files, nothing else.
#pragma once

#include "ErrorID.h"

#include <istream>
#include <optional>
#include <string>

namespace hx {
class commandLineInterface;
}

namespace application::controller {

struct ConfiguratorPasswords {
    static constexpr char const* cFromStandardInput = "-";
    static constexpr char const* cSettingsDialogPasswordFile = "setSettingsDialogPasswordFile";
    static constexpr char const* cAccessPasswordFile = "setAccessPasswordFile";

    std::optional<std::string> settingsDialog;
    std::optional<std::string> access;

    // NoError with the passwords that were given; else the refusal, logged once (without any
    // password) and its line in `refusal` where given, and no password.
    static hx::ErrorID read(hx::commandLineInterface& commandLine, std::istream& standardInput,
        ConfiguratorPasswords* passwords, std::string* refusal = nullptr);
    // The first line of an owner-only regular file of the running user; hx_AccessDenied (logged,
    // the line in `refusal` where given) for any other file, hx_DoesNotExists when it cannot be
    // opened.
    static hx::ErrorID readOwnerOnlyFile(std::string const& path, std::string* line, std::string* refusal = nullptr);
};

} // namespace application::controller
