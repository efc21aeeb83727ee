#include "LineProtocol.h"

#include <charconv>

namespace testpeer {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<Words> splitWords(std::string const& line)
{
    Words words;
    size_t start = 0;
    while (true) {
        size_t const blank = line.find(' ', start);
        std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (word.empty())
            return std::nullopt;
        words.push_back(std::move(word));
        if (blank == std::string::npos)
            return words;
        start = blank + 1;
    }
}

std::optional<std::string> percentDecode(std::string const& word)
{
    std::string decoded;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            decoded += word[i];
            continue;
        }
        int const high = i + 2 < word.size() ? hexValue(word[i + 1]) : -1;
        int const low = high >= 0 ? hexValue(word[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        decoded += char(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::optional<int> number(std::string const& word)
{
    int value = 0;
    auto const [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::string okReply(std::string const& words)
{
    return words.empty() ? "ok" : "ok " + words;
}

std::string errorReply(hx::ErrorID error, std::string const& text)
{
    std::string line = "error " + std::to_string(int(error)) + " " + text;
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

} // namespace testpeer
