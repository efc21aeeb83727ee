// application::dm::Comment: one comment a support session asks the supporter for, at the session's
// start, when the first guest joins or at its end, and posts into the session's chat.
// SessionComments is the set the settings object holds (never on disk): three defaults under the
// ids 0 to 2, then the options "CustomSessionComment0" to "CustomSessionComment9" of the command
// line, each replacing or adding the comment of its digit.
//
// Values, used by one thread at a time; the option helpers run on any thread, as they take the
// parser's lock through its own operations (the settings object calls them on its thread).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace hx {
class commandLineInterface;
}

namespace application::dm {

enum SessionCommentTiming : int32_t {
    SessionStartComment = 1,
    FirstGuestComment = 2,
    SessionEndComment = 3,
};

class Comment {
public:
    // Key "standard<id>", display mode 2, the rest empty or 0; the maker sets the timing.
    Comment(int32_t id, std::string const& text);

    static Comment createDefaultSessionStartComment();
    static Comment createDefaultFirstGuestComment();
    static Comment createDefaultSessionEndComment();

    // Display mode 0 or 4: never asked, posted with its preset value once due.
    bool isAutomatic() const { return displayMode == 0 || displayMode == 4; }
    // Display mode 4 stays out of the support request's chat.
    bool staysOutOfRequestChat() const { return displayMode == 4; }

    // All eight fields, texts byte for byte.
    bool operator==(Comment const& other) const = default;

    int32_t id = 0;
    int32_t timing = 0;
    std::string key;
    std::string text;
    std::string answer;
    std::string presetValue;
    // 0 and 4: not shown to the supporter.
    int32_t displayMode = 2;
    // Carried and compared, not interpreted here.
    int32_t auxValue = 0;
};

using SessionComments = std::map<int32_t, Comment>;

// The comments of the timing, under their ids.
SessionComments commentsByTiming(SessionComments const& comments, int32_t timing);
// Keeps the comments of every other timing.
void removeCommentsOfTiming(SessionComments& comments, int32_t timing);
// Takes out the automatic comment of the timing with the lowest id into `out`; false when none.
bool popInvisibleByTiming(SessionComments& comments, int32_t timing, Comment& out);

// Declares the ten custom-comment options: timing, key, text, preset value, display mode and an
// optional aux value.
void declareCustomSessionComments(hx::commandLineInterface& parser);

// The three defaults, then each custom-comment option given (its first occurrence) under its digit.
// Without a parser, the defaults.
SessionComments sessionCommentsFrom(hx::commandLineInterface* parser);

} // namespace application::dm
