// One-question access to the command line: is this option given, and with which value? Each
// accessor declares the option on first use (the name as help text, CL_UNIQUE, the slot listed
// below) unless some part of the program declared it before, whose declaration then counts.
// The forms without a parser ask the process-wide instance and answer "absent" while it is unset.
// Same threads as the parser they ask.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

class commandLineInterface;

// No slot: an option given with a value is refused and so not "given".
bool hasOption(commandLineInterface& cli, std::string const& name);
bool hasOption(std::string const& name);
// One text slot, default empty.
bool hasOptionString(commandLineInterface& cli, std::string const& name);
bool hasOptionString(std::string const& name);

// One integer slot, default -1: the first occurrence's value, or `fallback` when absent.
int64_t getOptionInt(commandLineInterface& cli, std::string const& name, int fallback);
int64_t getOptionInt(std::string const& name, int fallback);

// One text slot, default empty: the first (or last) occurrence's value, or `fallback`.
// A null fallback stands for the empty text.
std::string getFirstOptionString(commandLineInterface& cli, std::string const& name, std::string const& fallback);
std::string getFirstOptionString(commandLineInterface& cli, std::string const& name, char const* fallback);
std::string getFirstOptionString(std::string const& name, std::string const& fallback);
std::string getFirstOptionString(std::string const& name, char const* fallback);
std::string getLastOptionString(commandLineInterface& cli, std::string const& name, std::string const& fallback);
std::string getLastOptionString(commandLineInterface& cli, std::string const& name, char const* fallback);
std::string getLastOptionString(std::string const& name, std::string const& fallback);
std::string getLastOptionString(std::string const& name, char const* fallback);

// The identifier in the name of the folder the program is installed in (extractIDFromPath), or
// `fallback` when it has none. The option is only declared, never read.
std::string getIDFromBundleName(commandLineInterface& cli, std::string const& name, std::string const& fallback);

// The identifier in the name of the folder that holds the running executable (/proc/self/exe):
// the folder name is split at ".", and the component after the last "c" (any case) that is not
// the name's last component is the identifier. Empty when there is none.
std::string extractIDFromPath();
// The same rule for a given executable path.
std::string extractIDFromPath(std::string const& executablePath);

} // namespace hx
