// hx::mem::MemoryAtomList: the byte buffer every layer passes along. A chain of atoms, each a slice
// of a shared 8140-byte block. Bytes are copied only when they enter (appends and prepends copy into
// the calling thread's current block) or leave into plain memory or a string; moving bytes between
// buffers, splitting and sharing copies only relink or share slices.
//
// Owned by whoever holds it; one thread at a time, buffers are handed between threads. Each thread
// appends from its own current block (a thread_local window), so appends on different threads never
// write the same bytes; blocks and atoms are shared through atomic counts.
//
// Counts taken from a buffer are checked: an operation asked for more bytes than the buffer holds
// does nothing and answers false, and positions never move outside their chain. A buffer holds at
// most 4294967295 bytes; an append beyond that is refused the same way.
#pragma once

#include "ErrorID.h"
#include "mem/MemoryAtom.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <sys/uio.h>
#include <utility>
#include <vector>

struct z_stream_s;

namespace hx {
class Crc16;
class Crc32;
} // namespace hx

namespace hx::mem {

class MemoryAtomList {
public:
    // A position: an atom of a live chain and an offset into its slice. Holds no reference; valid
    // while its buffer is not changed. Moves clamp at the chain's ends.
    class iterator {
    public:
        iterator() = default;
        iterator(MemoryAtom* atom, uint32_t offset)
            : mAtom(atom)
            , mOffset(offset)
        {
        }

        iterator& operator+=(uint32_t n);
        iterator& operator-=(uint32_t n);
        // Copies dst.second bytes from here and moves past them; bytes past the chain's end are
        // not there to copy and come out as zeros.
        iterator& operator>>(std::pair<void*, uint32_t> dst);
        // Overwrite (in every buffer sharing the slices) and move past; answer the bytes done,
        // fewer than asked only at the chain's end.
        uint32_t write(void const* data, uint32_t n);
        uint32_t write(MemoryAtomList const& src);
        uint32_t fill(unsigned char value, uint32_t n);

        // No bytes left here and no atom to the right.
        bool atEnd() const { return mAtom == nullptr || (!mAtom->mRight && mOffset >= mAtom->mLen); }

        friend bool operator==(iterator const&, iterator const&) = default;

        MemoryAtom* mAtom = nullptr;
        uint32_t mOffset = 0;

    private:
        template <class Step> uint32_t walk(uint32_t n, Step step);
    };

    // Start-up and release of the buffer module; the calling thread gets its current block.
    static ErrorID Init();
    static void Exit();
    // The calling thread's allocation window (made on first use, released when the thread ends).
    static SmartPtr<MemoryAtom>& GetMemoryAtomAllocator();

    MemoryAtomList();
    // n bytes reserved, content undefined.
    explicit MemoryAtomList(uint32_t n);
    MemoryAtomList(void const* data, uint32_t n);
    // Shares the other's slices: new atoms, no bytes copied.
    MemoryAtomList(MemoryAtomList const& other);
    // Takes the other's chain; the other is left empty.
    MemoryAtomList(MemoryAtomList&& other);
    // Becomes a sharing copy of the other (its own atoms over the same slices).
    MemoryAtomList& operator=(MemoryAtomList const& other);
    MemoryAtomList& operator=(MemoryAtomList&& other);
    ~MemoryAtomList();

    uint32_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    iterator begin() const;
    iterator end() const;

    // ---- bytes in (copied)
    // A null data pointer appends nothing.
    bool push_back(void const* data, uint32_t n);
    // Claims the next n bytes of the thread's current block as they are.
    bool push_back(uint32_t n);
    bool push_front(void const* data, uint32_t n);
    bool push_front(uint32_t n);
    void write(std::string const& s);
    // A 4-byte little-endian length, then the bytes.
    MemoryAtomList& operator<<(std::string const& s);

    // ---- between buffers (nothing copied)
    // Takes all of other's bytes; other is left empty (untouched when it already is).
    bool push_back(MemoryAtomList& other);
    bool push_front(MemoryAtomList& other);
    // Moves the first (last) n bytes to the end of dst, in order.
    bool pop_front(MemoryAtomList& dst, uint32_t n);
    bool pop_back(MemoryAtomList& dst, uint32_t n);

    // ---- bytes out (removed)
    bool pop_front(void* dst, uint32_t n);
    bool pop_back(void* dst, uint32_t n);
    bool pop_front(uint32_t n);
    bool pop_back(uint32_t n);
    // Removes n bytes into s, then strips every trailing zero byte of s.
    bool append(std::string& s, uint32_t n);
    bool read(std::string& s, uint32_t n);
    // Takes a length-prefixed text; false (nothing taken, s unchanged) when the buffer holds less.
    bool operator>>(std::string& s);

    // ---- bytes out (kept)
    bool peek_front(MemoryAtomList& dst, uint32_t n) const;
    void peek(MemoryAtomList& dst) const;
    void peek(std::string& s) const;
    void copy(void* dst) const;
    bool copy_front(void* dst, uint32_t n) const;
    bool copy_back(void* dst, uint32_t n) const;
    // Appends a copy of the bytes (in dst's own blocks, nothing shared).
    void copy(MemoryAtomList& dst) const;
    void copy(MemoryAtomList& dst, iterator const& from, iterator const& to) const;

    // ---- positions, comparison, search
    // Splits the named atom at the offset; returns the new right part, linked after it.
    static SmartPtr<MemoryAtom> rip(iterator& it);
    // Zero when equal; on a difference pos gets its byte index. A longer a compares as -1.
    static int compare(MemoryAtomList const& a, MemoryAtomList const& b, uint32_t* pos);
    // The n bytes at `it` against memory; 1 with pos = bytes matched when the buffer ends first.
    static int compare(iterator const& it, void const* data, uint32_t n, uint32_t* pos);
    // Distance from `from` to the first occurrence of the whole pattern starting before `to`;
    // 0xFFFFFFFF when there is none.
    static uint32_t find_first_of(iterator const& from, iterator const& to, std::string const& pattern);

    // ---- diagnostics
    // One entry per non-empty slice, at most `limit` (-1: all); answers (entries, bytes).
    std::pair<uint32_t, uint32_t> get_data_segments(std::vector<iovec>& out, int limit) const;
    // Checks links and size on every 100th call.
    bool check_integrity() const;
    static inline std::atomic<int32_t> checkcycle { 100 };
    static inline std::atomic<uint32_t> wasHere { 0 };

    // ---- checksums and base64
    void crc16(Crc16& crc) const;
    void crc32(Crc32& crc) const;
    uint16_t crc16() const;
    uint32_t crc32() const;
    // Appends src's base64 text (line feed after every 72 characters) to dst.
    static void base64(MemoryAtomList& dst, MemoryAtomList const& src);
    // Appends the bytes decoded from src's text to dst.
    static void unbase64(MemoryAtomList& dst, MemoryAtomList const& src);
    void base64();
    void unbase64();

    // ---- zlib streams (set up by the caller; mem/MemoryAtomListCompression.cpp)
    // Deflates n bytes (or every slice of src) into the end of this buffer, straight into the
    // thread's current block; with finish set, ends with deflate(mode). 0 or dl_CompressionError.
    ErrorID compress(z_stream_s* z, void const* data, unsigned n, bool finish, int mode);
    ErrorID compress(z_stream_s* z, MemoryAtomList const& src, bool finish, int mode);
    // Replaces the bytes by their compressed form, ending with deflate(mode). An empty buffer
    // stays empty, with no zlib call, unless mode is Z_FINISH: then it holds a whole empty stream.
    ErrorID compress(z_stream_s* z, int mode);
    // Inflates from the front into out (at most outLen bytes) and removes the input consumed.
    ErrorID decompress(z_stream_s* z, void* out, unsigned outLen, bool finish);
    // Replaces the bytes by their inflated form. Output stops at expectedLength, or at
    // gInflateLimit when expectedLength is 0 or negative (not known); more output than that, or
    // input left over, gives sl_DataContentError with what was inflated up to there.
    ErrorID decompress(z_stream_s* z, int expectedLength);
    static inline std::atomic<uint32_t> gInflateLimit { 64u << 20 };

    SmartPtr<MemoryAtom> mHead;
    MemoryAtom* mTail = nullptr;
    uint32_t mSize = 0;

private:
    void reset();
    bool fits(uint32_t n) const { return n <= UINT32_MAX - mSize; }
    // Copies data in, or claims the bytes unwritten for null data.
    bool insert(void const* data, uint32_t n, bool atFront);
    void appendBytes(unsigned char const* data, uint32_t n, bool given);
    void prependBytes(unsigned char const* data, uint32_t n, bool given);
    // Links an atom over a fresh block at the end (or front) and returns it.
    MemoryAtom& addWholeBlock(bool atFront);
    // How many counted objects adding that many whole blocks makes.
    uint32_t objectsOfWholeBlocks(uint32_t blocks) const;
    void appendSlice(SmartPtr<MemoryBlock> const& block, unsigned char* data, uint32_t n);
    void prependSlice(SmartPtr<MemoryBlock> const& block, unsigned char* data, uint32_t n);
    // Links a detached chain after the tail (or before the head) and adds its bytes.
    void appendChain(SmartPtr<MemoryAtom> first, MemoryAtom* last, uint32_t bytes);
    void prependChain(SmartPtr<MemoryAtom> first, MemoryAtom* last, uint32_t bytes);
    bool holdsOnlyAnEmptyAtom() const;
    bool takeAll(MemoryAtomList& other, bool atFront);
    // Moves the first (or last) n bytes to the end of dst.
    bool moveOut(MemoryAtomList& dst, uint32_t n, bool fromFront);
    // Splits the chain at a position: the atom ending before it, and the detached rest.
    static std::pair<MemoryAtom*, SmartPtr<MemoryAtom>> cut(iterator it);
};

// Dumps at most p.second bytes of p.first: header lines, then per slice its distance and up to 256
// bytes in hex.
std::ostream& operator<<(std::ostream& out, std::pair<MemoryAtomList const, uint32_t> const& p);
std::ostream& operator<<(std::ostream& out, MemoryAtomList const& list);

} // namespace hx::mem
