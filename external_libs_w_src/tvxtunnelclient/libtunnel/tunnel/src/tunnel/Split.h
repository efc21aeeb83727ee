// Text splitting used by the option parser, the proxy settings and the tunnel protocol.
// Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace tx {

// Pieces between delimiters, read like lines: no piece for an empty text, no empty last piece for
// a trailing delimiter, an empty piece between two delimiters in a row. Appends to out.
std::vector<std::string>& split(std::string const& text, char delimiter, std::vector<std::string>& out);
std::vector<std::string> split(std::string const& text, char delimiter);

// Words as a simple Unix shell splits a command line: blank and tab separate, single and double
// quotes group, backslash escapes. Empty words are dropped. Throws
// boost::escaped_list_error on a bad escape.
std::vector<std::string> splitUnix(std::string const& text);

namespace boosthack {
std::vector<std::string> split_unix(
    std::string const& text, std::string const& separators, std::string const& quotes, std::string const& escapes);
}

// A decimal 32-bit number: an optional "+" or "-", then digits only, within range.
bool parseInt32(std::string const& text, int* value);

} // namespace tx
