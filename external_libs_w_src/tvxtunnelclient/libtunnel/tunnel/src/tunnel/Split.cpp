#include "tunnel/Split.h"

#include <boost/tokenizer.hpp>

#include <charconv>
#include <sstream>

namespace tx {

std::vector<std::string>& split(std::string const& text, char delimiter, std::vector<std::string>& out)
{
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, delimiter))
        out.push_back(piece);
    return out;
}

std::vector<std::string> split(std::string const& text, char delimiter)
{
    std::vector<std::string> out;
    return split(text, delimiter, out);
}

namespace boosthack {

std::vector<std::string> split_unix(
    std::string const& text, std::string const& separators, std::string const& quotes, std::string const& escapes)
{
    boost::escaped_list_separator<char> separator(escapes, separators, quotes);
    boost::tokenizer<boost::escaped_list_separator<char>> tokens(text, separator);
    std::vector<std::string> words;
    for (std::string const& word : tokens) {
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

} // namespace boosthack

std::vector<std::string> splitUnix(std::string const& text)
{
    return boosthack::split_unix(text, " \t", "'\"", "\\");
}

bool parseInt32(std::string const& text, int* value)
{
    char const* first = text.data();
    char const* last = text.data() + text.size();
    // from_chars takes a "-" itself but never a "+"; a sign must be followed by a digit.
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first < '0' || *first > '9')
            return false;
    }
    int parsed = 0;
    auto [end, ec] = std::from_chars(first, last, parsed);
    if (ec != std::errc() || end != last || first == last)
        return false;
    *value = parsed;
    return true;
}

} // namespace tx
