// Finds JSON texts in whatever bytes a peer sends on a JSON channel. The first byte picks where the
// rest is split into two readable events. Oracles: every text starts with an opening and ends with
// a closing bracket, the texts appear in the input in order, and neither the split nor cutting every
// text of a piece in one go changes them.
#include "transport/Channels/JsonTextScanner.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// The texts, each cut on its own or every text of a piece in one go (`cutAll`).
std::vector<std::string> scan(std::string const& input, size_t split, bool cutAll = false)
{
    sl::JsonTextScanner scanner;
    std::string buffer;
    std::vector<std::string> texts;
    for (std::string const& piece : { input.substr(0, split), input.substr(split) }) {
        buffer += piece;
        if (cutAll) {
            std::deque<std::shared_ptr<std::string>> cut;
            scanner.cutAll(&buffer, &cut);
            for (auto const& text : cut)
                texts.push_back(*text);
            continue;
        }
        while (std::shared_ptr<std::string> text = scanner.tryFindMsg(&buffer))
            texts.push_back(*text);
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const input(reinterpret_cast<char const*>(data) + 1, size - 1);
    size_t split = input.empty() ? 0 : data[0] % (input.size() + 1);
    std::vector<std::string> const whole = scan(input, input.size());
    if (scan(input, split) != whole || scan(input, split, true) != whole)
        std::abort();
    size_t from = 0;
    for (std::string const& text : whole) {
        if (text.size() < 2 || (text.front() != '{' && text.front() != '[')
            || (text.back() != '}' && text.back() != ']'))
            std::abort();
        size_t at = input.find(text, from);
        if (at == std::string::npos)
            std::abort();
        from = at + text.size();
    }
    return 0;
}
