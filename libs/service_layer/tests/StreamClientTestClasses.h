// What the file stream client's tests share: the owner of the clients (a client-role object they
// are made from, as the clipboard client is), a receiver that notes every event it is handed, and
// blocks deflated by zlib with the owner side's settings. Header only: the threading tests use it
// too.
#pragma once

#include "DeflatedBlock.h"
#include "Reflection.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "presentation/IExternizableDecl.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace stream_client_test {

using Bytes = std::vector<uint8_t>;

// Clients are made from it and live on its thread, with its client role.
class StreamUser : public sl::IExternizable {
    SL_REMOTE_REFLECTION(StreamUser, sl::IExternizable)

public:
    StreamUser() = default;
    StreamUser(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }
};

inline void StreamUser::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

// Every event a client hands on, in order, from any thread.
class Receiver : public service::block_device::BlockDeviceStreamClient::IStreamEvent {
public:
    struct Note {
        std::string what;
        int id;
        std::string text; // result, event name, or the block number
        int value; // error, or the properties of a block
        bool operator==(Note const&) const = default;
        friend void PrintTo(Note const& n, std::ostream* out)
        {
            *out << n.what << '(' << n.id << ", " << n.text << ", " << n.value << ')';
        }
    };

    void onFileStreamIOErrorEvent(
        int id, std::string const& event, std::string const&, int error, service::events::EVENT_PROPERTIES) override
    {
        note({ "error", id, event, error });
    }
    void onFileStreamIOResultEvent(int id, std::string const& result, hx::ErrorID error) override
    {
        note({ "result", id, result, int(error) });
    }
    void onReadBytesEvent(
        int id, int block, hx::mem::MemoryAtomList const&, bool, service::events::EVENT_PROPERTIES properties) override
    {
        note({ "block", id, std::to_string(block), int(properties) });
    }

    std::vector<Note> notes() const
    {
        std::lock_guard lock(mMutex);
        return mNotes;
    }

private:
    void note(Note n)
    {
        std::lock_guard lock(mMutex);
        mNotes.push_back(std::move(n));
    }

    mutable std::mutex mMutex;
    std::vector<Note> mNotes;
};

using file_stream_test::deflated;

// Bytes that deflate about as well as a document does.
inline Bytes documentBytes(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (i % 61 < 40) ? uint8_t('a' + (state >> 16) % 26) : uint8_t(i * 7 + i / 253);
    }
    return bytes;
}

} // namespace stream_client_test
