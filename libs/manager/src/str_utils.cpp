#include "str_utils.h"

#include "plumo_rand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sys/random.h>
#include <system_error>
#include <vector>

namespace std {

namespace {

// Words of the kernel's random source for one pattern, drawn in one call: a call per character
// made a 16-character name cost 16 system calls. Wiped when done, since they make a secret.
class KernelRandomWords {
public:
    explicit KernelRandomWords(size_t wanted)
        : mWords(wanted + 2)
        , mNext(mWords.size())
    {
    }
    ~KernelRandomWords() { std::fill(mWords.begin(), mWords.end(), 0u); }
    KernelRandomWords(KernelRandomWords const&) = delete;
    KernelRandomWords& operator=(KernelRandomWords const&) = delete;

    // Uniform in [0, n): draws that would favour the low values are thrown away.
    uint32_t below(uint32_t n)
    {
        uint32_t const limit = UINT32_MAX - UINT32_MAX % n;
        for (;;) {
            uint32_t const r = next();
            if (r < limit)
                return r % n;
        }
    }

private:
    uint32_t next()
    {
        if (mNext == mWords.size())
            refill();
        return mWords[mNext++];
    }

    void refill()
    {
        auto* const bytes = reinterpret_cast<unsigned char*>(mWords.data());
        size_t const size = mWords.size() * sizeof(uint32_t);
        for (size_t got = 0; got < size;) {
            ssize_t const n = getrandom(bytes + got, size - got, 0);
            if (n > 0)
                got += size_t(n);
            // A secret must never fall back to a guessable source.
            else if (n < 0 && errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        mNext = 0;
    }

    std::vector<uint32_t> mWords;
    size_t mNext;
};

template <class Draw> std::string fillPattern(std::string const& pattern, Draw draw)
{
    std::string result = pattern;
    for (char& c : result)
        if (c == '~')
            c = draw();
    return result;
}

// A pattern filled from the kernel's source, `draw` picking each character from the words.
template <class Draw> std::string fillPatternFromKernel(std::string const& pattern, Draw draw)
{
    KernelRandomWords words(size_t(std::count(pattern.begin(), pattern.end(), '~')));
    return fillPattern(pattern, [&] { return draw(words); });
}

struct Escape {
    char c;
    char const* xml;
    char const* html;
};

Escape const cEscapes[] = {
    { '\n', "&#xA;", "<br/>" },
    { '"', "&quot;", "&quot;" },
    { '&', "&amp;", "&amp;" },
    { '\'', "&apos;", "&#39;" },
    { '<', "&lt;", "&lt;" },
    { '>', "&gt;", "&gt;" },
};

std::string& appendEscaped(std::string& out, char const* source, uint32_t count, bool html)
{
    if (!source)
        return out;
    size_t const length = count == 0xFFFFFFFF ? std::strlen(source) : count;
    for (size_t i = 0; i < length; ++i) {
        char const c = source[i];
        Escape const* escape = nullptr;
        for (auto const& e : cEscapes)
            if (e.c == c)
                escape = &e;
        if (escape)
            out += html ? escape->html : escape->xml;
        else
            out += c;
    }
    return out;
}

// Length of the UTF-8 sequence that `lead` begins, or 0 when it begins none.
size_t utf8LeadLength(unsigned char lead)
{
    return lead < 0x80                 ? 1
        : lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF ? 3
        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                       : 0;
}

// Whether the `count` bytes after the lead at `at` may continue its sequence. The second byte's
// range rules out overlong forms, surrogates and code points past U+10FFFF.
bool utf8ContinuesLead(std::string_view text, size_t at, size_t count)
{
    auto const byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byteAt(at);
    unsigned char const low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char const high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (count >= 1 && (byteAt(at + 1) < low || byteAt(at + 1) > high))
        return false;
    for (size_t i = 2; i <= count; ++i)
        if ((byteAt(at + i) & 0xC0) != 0x80)
            return false;
    return true;
}

// Length of the well-formed UTF-8 sequence that starts at `at`, or 0.
size_t utf8SequenceAt(std::string_view text, size_t at)
{
    size_t const length = utf8LeadLength(static_cast<unsigned char>(text[at]));
    return length > 0 && text.size() - at >= length && utf8ContinuesLead(text, at, length - 1) ? length : 0;
}

// The start of the sequence that holds the byte at `at` (at < text.size()), or `at` itself.
size_t utf8SequenceStart(std::string_view text, size_t at)
{
    for (size_t back = 1; back <= 3 && back <= at; ++back) {
        if ((static_cast<unsigned char>(text[at - back + 1]) & 0xC0) != 0x80)
            break;
        size_t const start = at - back;
        if (utf8SequenceAt(text, start) > back)
            return start;
    }
    return at;
}

} // namespace

size_t utf8BoundaryBefore(std::string_view text, size_t at)
{
    return at >= text.size() ? text.size() : utf8SequenceStart(text, at);
}

size_t utf8BoundaryAfter(std::string_view text, size_t at)
{
    if (at >= text.size())
        return text.size();
    size_t const start = utf8SequenceStart(text, at);
    return start == at ? at : start + utf8SequenceAt(text, start);
}

size_t utf8WholeLength(std::string_view text)
{
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        size_t const start = text.size() - back;
        auto const lead = static_cast<unsigned char>(text[start]);
        if ((lead & 0xC0) == 0x80)
            continue;
        return utf8LeadLength(lead) > back && utf8ContinuesLead(text, start, back - 1) ? start : text.size();
    }
    return text.size();
}

std::string str_trim(std::string const& text, char c)
{
    size_t const first = text.find_first_not_of(c);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(c) - first + 1);
}

std::string str_trim(std::string const& text, std::string const& set)
{
    // Each character in turn over what those before it left, copied once at the end: the calls'
    // addresses are trimmed on every remote call.
    size_t first = 0;
    size_t end = text.size();
    for (char c : set) {
        while (first < end && text[first] == c)
            ++first;
        while (end > first && text[end - 1] == c)
            --end;
    }
    return text.substr(first, end - first);
}

void str_split(std::deque<std::string>& parts, std::string const& text, std::string const& separators,
    std::string const& trimChars)
{
    parts.clear();
    size_t start = 0;
    for (;;) {
        size_t const end = text.find_first_of(separators, start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!trimChars.empty()) {
            size_t const first = piece.find_first_not_of(trimChars);
            piece = first == std::string::npos ? std::string()
                                               : piece.substr(first, piece.find_last_not_of(trimChars) - first + 1);
        }
        if (!piece.empty())
            parts.push_back(std::move(piece));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void replace(std::string& text, std::string const& set, char with, size_t from)
{
    for (size_t i = from; i < text.size(); ++i)
        if (set.find(text[i]) != std::string::npos)
            text[i] = with;
}

std::string replace(std::string const& text, std::map<std::string, std::string> const& macros, size_t from)
{
    std::string result = text;
    bool replaced = true;
    for (int pass = 0; replaced && pass < cMaxReplacePasses; ++pass) {
        replaced = false;
        for (auto const& [key, value] : macros) {
            // Replaced again, a value that holds its key would grow the text for ever.
            if (key.empty() || (pass > 0 && value.find(key) != std::string::npos))
                continue;
            for (size_t pos = result.find(key, from); pos != std::string::npos;
                 pos = result.find(key, pos + value.size())) {
                result.replace(pos, key.size(), value);
                replaced = true;
            }
        }
    }
    return result;
}

uint32_t find_all_of(std::string const& text, char c, size_t from)
{
    uint32_t count = 0;
    for (size_t i = from; i < text.size(); ++i)
        count += text[i] == c;
    return count;
}

uint32_t has_less_than(std::string const& text, char c, uint32_t limit, size_t from)
{
    uint32_t count = 0;
    for (size_t i = from; i < text.size() && count < limit; ++i)
        count += text[i] == c;
    return count;
}

uint32_t distance(uint64_t value)
{
    return static_cast<uint32_t>(__builtin_popcountll(value & 0xFFFFFFFFull));
}

int32_t leadingOne(uint64_t value)
{
    return value < 2 ? 0 : 63 - __builtin_clzll(value);
}

int32_t lowestOne(uint64_t value)
{
    if (value == 0)
        return -1;
    uint64_t const low = value & 0x7FFFFFFFull;
    return low == 0 ? 31 : __builtin_ctzll(low);
}

std::string& makeStringXMLConform(std::string& out, char const* source, uint32_t count)
{
    return appendEscaped(out, source, count, false);
}

std::string& makeStringXMLConform(std::string& out, std::string const& source)
{
    return appendEscaped(out, source.data(), static_cast<uint32_t>(source.size()), false);
}

std::string& makeStringHTMLConform(std::string& out, char const* source, uint32_t count)
{
    return appendEscaped(out, source, count, true);
}

std::string& makeStringHTMLConform(std::string& out, std::string const& source)
{
    return appendEscaped(out, source.data(), static_cast<uint32_t>(source.size()), true);
}

void dumpMemory(std::ostream& out, unsigned char const* data, uint32_t count, uint32_t perLine)
{
    char const oldFill = out.fill('0');
    out << std::hex;
    if (perLine > 0) {
        uint64_t const rounded = (uint64_t(count) + perLine - 1) / perLine * perLine;
        for (uint64_t j = 0; j < rounded; ++j) {
            if (j % perLine == 0) {
                if (j != 0)
                    out << "\n    ";
                out << " 0x" << std::right << std::setw(8) << reinterpret_cast<uintptr_t>(data + j) << ": ";
            }
            if (j < count)
                out << std::setw(2) << static_cast<unsigned>(data[j]) << ' ';
            else
                out << "?? ";
            if ((j + 1) % perLine == 0) {
                uint64_t const lineStart = j + 1 - perLine;
                out << "  ";
                for (uint64_t k = lineStart; k <= j; ++k) {
                    bool const shown = j < count && data[k] >= '!' && data[k] <= '~';
                    out << (shown ? static_cast<char>(data[k]) : '.');
                }
            }
        }
    }
    out << std::dec << std::left << '\n';
    out.fill(oldFill);
}

std::string createUniqueWithSpecialChars(std::string const& pattern)
{
    return fillPatternFromKernel(
        pattern, [](KernelRandomWords& words) { return static_cast<char>('!' + words.below(92)); });
}

std::string createUID(std::string const& pattern)
{
    static char const cAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    return fillPatternFromKernel(pattern, [](KernelRandomWords& words) { return cAlphabet[words.below(36)]; });
}

std::string createSecretUID(std::string const& pattern)
{
    static char const cAlphabet[] = "012345678abcdefghijklmnopqrstuvwxy";
    return fillPatternFromKernel(
        pattern, [](KernelRandomWords& words) { return cAlphabet[words.below(sizeof(cAlphabet) - 1)]; });
}

std::string createUID(std::string const& pattern, hx::plumo_rand& generator)
{
    return fillPattern(pattern, [&generator] {
        bool const digit = generator.getRand() % 2 == 0;
        uint64_t const r = generator.getRand();
        return static_cast<char>(digit ? '0' + r % 9 : 'a' + r % 25);
    });
}

std::string createUniqueNumber(std::string const& pattern)
{
    return fillPatternFromKernel(
        pattern, [](KernelRandomWords& words) { return static_cast<char>('0' + words.below(9)); });
}

std::string createUniqueNumber(std::string const& pattern, hx::plumo_rand& generator)
{
    return fillPattern(pattern, [&generator] { return static_cast<char>('0' + generator.getRand() % 9); });
}

void str_wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace std
