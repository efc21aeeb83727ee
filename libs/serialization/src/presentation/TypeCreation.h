// The one way type records are made: each native type owns a slot, and the first request fills
// it under the process-wide type lock sl::gCreateTypeLock, with a second look at the slot under
// the write lock, so each record is made exactly once even when many threads ask at once, and a
// set-up may ask for further records while it runs (it re-enters and only deepens the write lock).
// A thread inside a read section gives up its read slot before it waits for the write lock.
// Also the composition of type names from name templates. Any thread.
#pragma once

#include "presentation/CppTypeInfo.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <pthread.h>
#include <string>

namespace sl {

extern hx::threading::ReaderWriterLockable gCreateTypeLock;

// Composed names hold at most this many characters.
constexpr size_t cMaxComposedNameLength = 254;

namespace detail {
// Step 3: gives back the calling thread's read slot; true when it held one.
bool releaseOwnReadSlot();
} // namespace detail

// Returns the record in `slot`, calling `make()` (which returns a fully built record) only when
// the slot is empty under the write lock.
template <class T, class Make> T* createTypeRecord(std::atomic<T*>& slot, Make&& make)
{
    struct ReadSection {
        bool held = gCreateTypeLock.acquire_read();
        ~ReadSection()
        {
            if (held)
                gCreateTypeLock.release_read();
        }
    } section;
    T* record = slot.load(std::memory_order_acquire);
    if (record)
        return record;
    struct WriteSection {
        bool gaveUpRead = detail::releaseOwnReadSlot();
        WriteSection() { gCreateTypeLock.acquire_write(); }
        ~WriteSection()
        {
            gCreateTypeLock.release_write();
            if (gaveUpRead)
                gCreateTypeLock.acquire_read();
        }
    } write;
    record = slot.load(std::memory_order_acquire);
    if (!record) {
        record = make();
        slot.store(record, std::memory_order_release);
    }
    return record;
}

// Replaces every non-overlapping occurrence, left to right; an empty pattern changes nothing.
std::string& str_replace(std::string const& pattern, std::string const& replacement, std::string& text);

// "%cpp0"/"%xml0" and "%cpp1"/"%xml1" become the names of the nested types, "%s" the argument;
// the result is cut to cMaxComposedNameLength characters.
std::string createTypeName(
    TypeInfo const* first, TypeInfo const* second, char const* nameTemplate, char const* argument);

// The composed description in the slot, made on first use and owned by gAllocatedTypeInfos.
TypeInfo const* createStaticTypeInfo(std::atomic<TypeInfo const*>& slot, TypeInfo const* first, TypeInfo const* second,
    char const* scopeTemplate, char const* typeTemplate, char const* xmlTemplate, char const* argument, uint32_t traits,
    TypeInfo::SerializeFunction write, TypeInfo::DeserializeFunction read);

} // namespace sl
