// Running checksums: CRC-16 (the reflected 0x8005 polynomial, complemented in and out, so a new
// checksum fed "123456789" ends at 0xB4C8) and zlib's CRC-32. Each value is kept in finished form,
// so feeding a message in pieces gives the same value as feeding it at once. Plain values; one
// thread at a time per checksum.
#pragma once

#include <array>
#include <cstdint>

namespace hx {

namespace detail {
// Entry i: i shifted right eight times, combined with 0xA001 whenever a 1 bit drops out.
constexpr std::array<uint16_t, 256> makeCrc16Table()
{
    std::array<uint16_t, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
        table[i] = uint16_t(r);
    }
    return table;
}
} // namespace detail

class Crc16 {
public:
    void crc16_update(void const* data, unsigned long n);
    // Feeds n bytes of src and copies them to dst in the same pass.
    void crc16_update_and_copy(unsigned char* dst, unsigned char const* src, unsigned long n);

    static constexpr std::array<uint16_t, 256> crc16tab = detail::makeCrc16Table();

    uint16_t mValue = 0;
};

class Crc32 {
public:
    void crc32_update(void const* data, unsigned long n);
    // The value with its bytes reversed: stored in host order on a little-endian machine it lies
    // most significant byte first, as PNG chunks carry it.
    uint32_t crc32_final_big() const;

    uint32_t mValue = 0;
};

} // namespace hx
