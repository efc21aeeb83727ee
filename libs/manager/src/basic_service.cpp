#include "basic_service.h"

#include <cassert>

namespace hx::basic_service {

namespace {

bool matches(char const* text, char const* pattern)
{
    // Before the first star every byte must match in step.
    while (*text && *pattern != '*') {
        if (*pattern != *text && *pattern != '?')
            return false;
        ++text;
        ++pattern;
    }
    // One remembered restart point after the last star suffices for a full match.
    char const* starPattern = nullptr;
    char const* restart = nullptr;
    while (*text) {
        if (*pattern == '*') {
            if (!*++pattern)
                return true;
            starPattern = pattern;
            restart = text + 1;
        } else if (*pattern == *text || *pattern == '?') {
            ++pattern;
            ++text;
        } else if (starPattern) {
            pattern = starPattern;
            text = restart++;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

} // namespace

bool EqualsWildcard(std::string const& text, std::string const& pattern)
{
    return matches(text.c_str(), pattern.c_str());
}

bool EqualsWildcard(std::string const& text, std::set<std::string> const& patterns)
{
    for (auto const& pattern : patterns)
        if (matches(text.c_str(), pattern.c_str()))
            return true;
    return false;
}

int set_final_char(char* buffer, int size)
{
    assert(size >= 1);
    buffer[size - 1] = '\0';
    return size - 1;
}

} // namespace hx::basic_service
