// The byte buffer in which all payload of the tunnel client travels, shared between sockets and
// the forwarder through ByteArrayPtr. Not locked: used on the event loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tx {

class ByteArray : public std::vector<uint8_t> {
public:
    ByteArray() = default;
    ByteArray(size_t size, uint8_t fill)
        : std::vector<uint8_t>(size, fill)
    {
    }
    explicit ByteArray(std::string const& text)
        : std::vector<uint8_t>(text.begin(), text.end())
    {
    }

    // True when every byte is tab, line feed, carriage return or 32 and above; a zero byte is
    // accepted as the very last byte.
    bool printable() const;
    // Removes the first n bytes; n must not exceed the size.
    void l_truncate(size_t n);
    void append(uint8_t const* data, size_t n) { insert(end(), data, data + n); }
    void append(std::string const& text) { insert(end(), text.begin(), text.end()); }
};

using ByteArrayPtr = std::shared_ptr<ByteArray>;

// The leading bytes up to the first byte outside 32 to 127.
std::string toString(ByteArray const& bytes);

// Diagnostic form: the size, then up to 256 bytes of text.
std::ostream& operator<<(std::ostream& out, ByteArray const& bytes);

} // namespace tx
