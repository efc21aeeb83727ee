// JSON texts for the JSON message form, over nlohmann-json's ordered value type.
// Reading keeps what the wire form allows and the library alone would not: repeated member names
// (all kept, in order; lookups take the first), any bytes inside strings, also bytes that are not
// UTF-8 and raw control characters, and a surrogate escape without its other half, which reads as
// U+FFFD. Nesting deeper than cMaxJsonDepth is a parse error.
// Writing gives the compact and the pretty text of the wire form: strings with their bytes as they
// are (only quote, backslash and control characters escaped), integers in decimal, reals with up
// to 16 significant digits and trailing zeros removed. Stateless; any thread.
// Only the library's declarations are included here; code that builds or reads values includes
// <nlohmann/json.hpp> itself.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl {

using JsonValue = nlohmann::ordered_json;
// The value type's element and member lists (its array_t and object_t), named without the full header.
using JsonArray = std::vector<JsonValue>;
using JsonObject = nlohmann::ordered_map<std::string, JsonValue, std::less<>,
    std::allocator<std::pair<std::string const, JsonValue>>>;

constexpr int cMaxJsonDepth = 512;

// The kind numbers of the wire form's type errors.
enum JsonKind : int {
    JSON_OBJECT = 0,
    JSON_ARRAY = 1,
    JSON_STRING = 2,
    JSON_BOOLEAN = 3,
    JSON_INTEGER = 4,
    JSON_REAL = 5,
    JSON_NULL = 6,
};

JsonKind jsonKind(JsonValue const& value);

// Parses the whole text into `out`. On failure `out` is null, the result false and `error` (when
// given) says where the text stopped being JSON, without quoting it.
bool parseJson(std::string_view text, JsonValue& out, std::string* error);

// Whether the whole text reads as parseJson reads it, and the kind of its outermost value; builds
// no value, for a text that is only checked and then passed on as it is.
bool readsAsJson(std::string_view text, JsonKind& kind);

// As parseJson, but the members of the outermost object named in `skimmed` whose values are arrays
// or objects stand there empty: their contents are read and checked all the same, and a caller
// takes them as the bytes they are (findMemberText).
bool parseJsonSkimming(
    std::string_view text, JsonValue& out, std::string* error, std::initializer_list<std::string_view> skimmed);

std::string writeJsonCompact(JsonValue const& value);
std::string writeJsonPretty(JsonValue const& value);
// Appends the text as a JSON string the way the writers write one.
void appendJsonString(std::string& out, std::string_view text);

// Appends a member to an object, after any member of the same name.
JsonValue& appendMember(JsonValue& object, std::string const& name, JsonValue value);
// The first member with that name, or null.
JsonValue const* findMember(JsonValue const& object, std::string const& name);

} // namespace sl
