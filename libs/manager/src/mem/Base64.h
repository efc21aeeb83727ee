// Base64 text of byte blocks: the standard alphabet with "=" padding. With a line length L a line
// feed follows every L/4 groups of four characters; a finished non-empty text always ends in a line
// feed (so 54 bytes at L = 72 end in two). Decoding skips every character outside the alphabet.
// The 72-character form (the one stored and sent) is libb64's; other line lengths, and none (-1),
// come from a small coder of our own, since the library always wraps at 72.
// One object serves one thread at a time; its states carry a text across block calls.
#pragma once

#include <cstdint>
#include <memory>

namespace hx::mem {

class Base64 {
public:
    // The line length of stored and sent texts.
    static constexpr int cLineLength = 72;
    // Largest input `encode` takes: its text (with line feeds) still fits an int.
    static constexpr int cMaxEncodeInput = 1500000000;

    Base64();
    Base64(Base64 const&) = delete;
    Base64& operator=(Base64 const&) = delete;
    ~Base64();

    // Decodes n characters into out (room for 3 bytes per 4 characters); returns the bytes written.
    int decode(char const* text, int n, char* out);
    // Encodes n bytes and finishes the text; returns the characters written, final line feed
    // included. 0 for n <= 0 or n > cMaxEncodeInput. out holds estimate_encoded_size(n, lineLength).
    int encode(char const* data, int n, char* out, int lineLength);
    // Room `encode` needs: e = (n + 5) / 3 x 4, plus 2 x ceil(e / L) for a line length L > 0.
    static constexpr int64_t estimate_encoded_size(int64_t n, int lineLength)
    {
        int64_t e = (n + 5) / 3 * 4;
        return lineLength <= 0 ? e : e + 2 * ((e + lineLength - 1) / lineLength);
    }

    // Piecewise 72-character text: reset, any number of blocks, then the end.
    void encodeBegin();
    // At most estimate_encoded_size(n, cLineLength) characters.
    int encodeBlock(char const* data, int n, char* out);
    // At most 6 characters: the pending group with its padding and the final line feed.
    int encodeEnd(char* out);
    // Piecewise decoding: reset, then blocks.
    void decodeBegin();
    int decodeBlock(char const* text, int n, char* out);

private:
    // libb64's decoder and encoder states; defined in the .cpp, so only it includes libb64.
    struct States;
    std::unique_ptr<States> mStates;
};

} // namespace hx::mem
