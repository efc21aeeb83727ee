#include "encrypt.h"

#include "mem/Base64.h"
#include "plumo_rand.h"

#include <climits>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace hx {

namespace {

void applyKeyStream(char* bytes, size_t count, uint32_t seed)
{
    plumo_rand generator = plumo_rand::createWithSeed(seed);
    for (size_t j = 0; j < count; ++j)
        bytes[j] = static_cast<char>(static_cast<unsigned char>(bytes[j]) ^ (generator.getRand() % 255));
}

} // namespace

std::string encrypt(std::string const& text, uint32_t seed)
{
    if (text.size() > static_cast<size_t>(mem::Base64::cMaxEncodeInput) - 4)
        throw std::length_error("hx::encrypt: text too long");
    std::vector<char> buffer(text.begin(), text.end());
    applyKeyStream(buffer.data(), buffer.size(), seed);
    for (int shift = 0; shift < 32; shift += 8)
        buffer.push_back(static_cast<char>((seed >> shift) & 0xFF));

    int const n = static_cast<int>(buffer.size());
    std::string encoded(static_cast<size_t>(mem::Base64::estimate_encoded_size(n, -1)), '\0');
    mem::Base64 coder;
    encoded.resize(static_cast<size_t>(coder.encode(buffer.data(), n, encoded.data(), -1)));
    return cEncryptMarker + encoded;
}

std::string encrypt(std::string const& text, int32_t base)
{
    uint32_t const hours = static_cast<uint32_t>(std::time(nullptr) / 3600);
    return encrypt(text, static_cast<uint32_t>(base) + hours);
}

std::string decrypt(std::string const& text)
{
    if (!isDecrypted(text))
        return text;
    size_t const markerLength = std::char_traits<char>::length(cEncryptMarker);
    size_t const length = text.size() - markerLength;
    if (length > static_cast<size_t>(INT_MAX))
        return {};
    // Decoding never writes more bytes than it reads characters.
    std::vector<char> bytes(length + 1);
    mem::Base64 coder;
    int const decoded = coder.decode(text.data() + markerLength, static_cast<int>(length), bytes.data());
    if (decoded < 4)
        return {};
    size_t const count = static_cast<size_t>(decoded) - 4;
    uint32_t seed = 0;
    for (int k = 3; k >= 0; --k)
        seed = (seed << 8) | static_cast<unsigned char>(bytes[count + static_cast<size_t>(k)]);
    applyKeyStream(bytes.data(), count, seed);
    return std::string(bytes.data(), count);
}

bool isDecrypted(std::string const& text)
{
    return text.compare(0, std::char_traits<char>::length(cEncryptMarker), cEncryptMarker) == 0;
}

} // namespace hx
