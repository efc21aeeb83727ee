// tools:: the characters a person sees in UTF-8 text: grapheme clusters as Qt's boundary finder
// gives them (a letter with its combining accents, an emoji with its skin-tone modifier, the two
// regional indicators of a flag, a family joined by zero-width joiners). Texts for a window are cut
// only between them, so no cut shows half a character. A byte outside a well-formed UTF-8 sequence
// stands as U+FFFD, a character of its own unless marks follow it. Stateless; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tools {

// The byte offsets where the text's characters begin, in order, and the text's size last: a text of
// n characters gives n + 1 offsets, the empty text { 0 }.
std::vector<size_t> graphemeBoundaries(std::string_view text);

// The last of the boundaries at or before `at` (the boundaries as graphemeBoundaries gives them).
size_t graphemeBoundaryBefore(std::vector<size_t> const& boundaries, size_t at);

} // namespace tools
