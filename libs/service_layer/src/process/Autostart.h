// service::Autostart: whether the customer module starts by itself when the user logs in. Two
// independent switches, each an XDG autostart entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart): the always-switch and the once-switch.
// A switch is on exactly while its file exists, whoever made it; switching on writes an entry that
// starts the program beside us, switching off removes the file. Nothing is kept in memory, so
// changes made outside the program are seen at the next query.
//
// Any thread (the waiting end-of-session abstracts switch the once-switch on the domain model's
// thread); the file work runs synchronously in the call and nothing is reported.
#pragma once

#include <string>

namespace service {

class Autostart {
public:
    static void enableAlways();
    static void disableAlways();
    static bool isAlwaysEnabled();
    static void enableOnce();
    static void disableOnce();
    static bool isOnceEnabled();
};

// The entry files of the two switches.
std::string autostartFileAlways();
std::string autostartFileOnce();
// Writes the entry that starts "<application folder>/tvx_client" at `target`, replacing what is
// there in one step. A program path that an entry cannot carry (a control character) is logged
// and nothing is written.
void configureAndCopyAutostartPlistFile(std::string const& target);
// Removes the entry at `target`; a missing file is no error.
void removeAutostartPlistFile(std::string const& target);
// The entry's text for that program: its Exec line quoted and escaped as the desktop-entry format
// requires; empty for a path that cannot be carried.
std::string autostartEntryFor(std::string const& program);

} // namespace service
