// file_stream_test::FileBlockDevice: a block device over a file of this machine, for the file
// streams' tests, fuzz target and benchmark (the program's only device is the clipboard's data in
// memory). The file is
// opened by name with the stream's access bits (created 0600 when asked, never inherited by child
// processes); reads and writes go straight to the file at the device's position, so flush has
// nothing to write through. inspectChanges compares the file's status (size, modification time,
// identity) with the one it last saw and reports a difference to the receivers.
// One caller at a time for the file operations; receivers are registered and called under their
// own lock, from the thread that calls inspectChanges.
#pragma once

#include "block_device/BlockDeviceLCI.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace file_stream_test {

class FileBlockDevice : public service::block_device::BlockDeviceLCI {
public:
    explicit FileBlockDevice(std::string path);
    ~FileBlockDevice() override;

    bool isOpened() const override;
    // hx_FileDoesNotExists without the file and the create bit, hx_CouldNotCreateFile when it
    // cannot be made, hx_CouldNotOpenFile otherwise.
    hx::ErrorID open(hx::io::File::AccessMode mode) override;
    hx::ErrorID close() override;
    hx::ErrorID flush() override;
    unsigned int read(hx::mem::MemoryAtomList& data, unsigned int size) override;
    unsigned int write(hx::mem::MemoryAtomList const& data) override;
    // hx_FileNotOpen when closed, hx_CouldNotWriteFile when the file refuses.
    hx::ErrorID truncate() override;
    // hx_FileNotOpen when closed, hx_WrongParameter for a position before the start or past what a
    // 32-bit offset reaches.
    hx::ErrorID seek(int offset, hx::io::SEEK_MODE mode) override;
    uint32_t length() const override;
    void registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify kind) override;
    void unregisterNotify(hx::io::NotifyInterface* receiver) override;
    void inspectChanges() override;

private:
    struct Status {
        int64_t mSize = -1;
        int64_t mModifiedNs = 0;
        uint64_t mInode = 0;
        bool operator==(Status const&) const = default;
    };
    Status status() const;

    std::string const mPath;
    int mFd = -1;
    uint64_t mPosition = 0;
    std::mutex mReceiversLock;
    std::map<hx::io::NotifyInterface*, hx::io::Notify> mReceivers; // under mReceiversLock
    Status mSeen; // under mReceiversLock
};

} // namespace file_stream_test
