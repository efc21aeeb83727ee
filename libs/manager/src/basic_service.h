// Small stateless services used all over the system: wildcard matching of names and keys,
// and the guard for bounded prints into fixed character buffers. Callable from any thread.
#pragma once

#include <set>
#include <string>

namespace hx::basic_service {

// Whole-text match; '*' matches any run of bytes, '?' exactly one; case matters, no escapes.
// Both are taken as zero-terminated texts. Allocates nothing; cost at most |text| x |pattern|.
bool EqualsWildcard(std::string const& text, std::string const& pattern);

// True when the text matches at least one pattern, tried in the set's order.
bool EqualsWildcard(std::string const& text, std::set<std::string> const& patterns);

// Zeroes the buffer's last byte and returns size - 1, the limit for a print into the buffer.
// size must be at least 1.
int set_final_char(char* buffer, int size);

} // namespace hx::basic_service
