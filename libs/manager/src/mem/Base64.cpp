#include "mem/Base64.h"

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace hx::mem {

struct Base64::States {
    base64_decodestate mDecodeState;
    base64_encodestate mEncodeState;
};

namespace {

char const cAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One-shot coder for line lengths the library cannot make; groupsPerLine 0 means no line feeds.
int encodeWrapped(unsigned char const* in, int n, char* out, int groupsPerLine)
{
    char* p = out;
    int groups = 0;
    auto endGroup = [&] {
        if (groupsPerLine > 0 && ++groups == groupsPerLine) {
            *p++ = '\n';
            groups = 0;
        }
    };
    int i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *p++ = cAlphabet[v >> 18];
        *p++ = cAlphabet[(v >> 12) & 63];
        *p++ = cAlphabet[(v >> 6) & 63];
        *p++ = cAlphabet[v & 63];
        endGroup();
    }
    if (int rest = n - i; rest > 0) {
        uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        *p++ = cAlphabet[v >> 18];
        *p++ = cAlphabet[(v >> 12) & 63];
        *p++ = rest == 2 ? cAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
    *p++ = '\n';
    return int(p - out);
}

} // namespace

Base64::~Base64() = default;

Base64::Base64()
    : mStates(std::make_unique<States>())
{
    decodeBegin();
    encodeBegin();
}

int Base64::decode(char const* text, int n, char* out)
{
    decodeBegin();
    return decodeBlock(text, n, out);
}

int Base64::encode(char const* data, int n, char* out, int lineLength)
{
    if (n <= 0 || n > cMaxEncodeInput)
        return 0;
    if (lineLength != cLineLength)
        return encodeWrapped(reinterpret_cast<unsigned char const*>(data), n, out, lineLength > 0 ? lineLength / 4 : 0);
    encodeBegin();
    int written = encodeBlock(data, n, out);
    return written + encodeEnd(out + written);
}

void Base64::encodeBegin()
{
    base64_init_encodestate(&mStates->mEncodeState);
}

int Base64::encodeBlock(char const* data, int n, char* out)
{
    return n > 0 ? base64_encode_block(data, n, out, &mStates->mEncodeState) : 0;
}

int Base64::encodeEnd(char* out)
{
    return base64_encode_blockend(out, &mStates->mEncodeState);
}

void Base64::decodeBegin()
{
    base64_init_decodestate(&mStates->mDecodeState);
}

int Base64::decodeBlock(char const* text, int n, char* out)
{
    return n > 0 ? base64_decode_block(text, n, out, &mStates->mDecodeState) : 0;
}

} // namespace hx::mem
