// The program's own byte-string toolbox: trimming, splitting, replacement, XML/HTML escaping, a hex
// dump, bit counting and the makers of random identifiers from patterns ("~" marks a random
// character). They are the program's functions, declared in namespace std by long-standing
// convention. Stateless apart from the kernel's random source; callable from any thread.
//
// The one-argument identifier makers produce secrets (passwords, salts, session IDs, temporary
// names) and draw from getrandom(); the forms that take a hx::plumo_rand draw from it, so a seeded
// generator gives a reproducible result.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

namespace hx {
class plumo_rand;
}

namespace std {

// A copy without the leading and trailing runs of `c`.
std::string str_trim(std::string const& text, char c);
// The one-character trim once for each character of `set`, in the set's order.
std::string str_trim(std::string const& text, std::string const& set);

// Cuts at every separator character, trims each piece by `trimChars` and replaces `parts` by the
// non-empty pieces.
void str_split(std::deque<std::string>& parts, std::string const& text, std::string const& separators,
    std::string const& trimChars);

// Replaces, from `from` on, every character that is in `set` by `with`.
void replace(std::string& text, std::string const& set, char with, size_t from);
// Replaces every occurrence of every key (in key order, searching from `from` and on after each value
// put in) by its value, in whole passes until a pass replaces nothing. Empty keys are ignored. A key
// whose value holds it is replaced in the first pass only, and at most cMaxReplacePasses passes run:
// values that recreate each other's keys would otherwise never finish.
constexpr int cMaxReplacePasses = 64;
std::string replace(std::string const& text, std::map<std::string, std::string> const& macros, size_t from);

uint32_t find_all_of(std::string const& text, char c, size_t from);
// The count of `c` from `from` on, counting no higher than `limit`.
uint32_t has_less_than(std::string const& text, char c, uint32_t limit, size_t from);

// Set bits among the low 32 bits.
uint32_t distance(uint64_t value);
// Index of the highest set bit; 0 for 0 and 1.
int32_t leadingOne(uint64_t value);
// Index of the lowest set bit among bits 0..30; 31 when those are clear, -1 for 0.
int32_t lowestOne(uint64_t value);

// Character boundaries of UTF-8 text for cuts by byte count: the last boundary at or before `at`,
// and the first at or after it (both `at` itself when it is one, or past the end). A byte that is
// not part of a well-formed sequence counts as a character of its own.
size_t utf8BoundaryBefore(std::string_view text, size_t at);
size_t utf8BoundaryAfter(std::string_view text, size_t at);
// The length of `text` without a last character that its end cuts short (the first bytes of a
// well-formed sequence whose rest is missing), for text that more may follow.
size_t utf8WholeLength(std::string_view text);

// Append `source` escaped for XML (or HTML) text; a count of 0xFFFFFFFF reads up to the first zero.
std::string& makeStringXMLConform(std::string& out, char const* source, uint32_t count = 0xFFFFFFFF);
std::string& makeStringXMLConform(std::string& out, std::string const& source);
std::string& makeStringHTMLConform(std::string& out, char const* source, uint32_t count = 0xFFFFFFFF);
std::string& makeStringHTMLConform(std::string& out, std::string const& source);

// Hex dump with addresses, `perLine` bytes to a line, the line's printable bytes at its end.
void dumpMemory(std::ostream& out, unsigned char const* data, uint32_t count, uint32_t perLine);

// Every "~" becomes a character from "!" to "|".
std::string createUniqueWithSpecialChars(std::string const& pattern);
// Every "~" becomes a digit or a lower-case letter (0-9, a-z).
std::string createUID(std::string const& pattern);
// Every "~" becomes a digit 0-8 or a lower-case letter a-y, from the kernel's generator: the
// alphabet of session passwords and lock codes.
std::string createSecretUID(std::string const& pattern);
// Overwrites a secret's bytes with zeros, then empties it.
void str_wipe(std::string& secret);
// Seeded form: per "~" an even draw picks a digit 0-8, an odd one a letter a-y.
std::string createUID(std::string const& pattern, hx::plumo_rand& generator);
// Every "~" becomes a digit 0-8.
std::string createUniqueNumber(std::string const& pattern);
std::string createUniqueNumber(std::string const& pattern, hx::plumo_rand& generator);

} // namespace std
