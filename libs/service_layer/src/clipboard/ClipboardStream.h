// service::ClipboardStream: a read-only block device over one format of a clipboard content list,
// from which the clipboard server serves a file stream. It shares the entry's memory atoms and
// keeps them for its whole life, so later changes of the server's content do not reach it, and
// its truncate cuts only its own view.
//
// Used by the one file stream server that owns it, one call at a time; it takes no locks. Only
// the read mode opens it; writes and change reports do nothing.
#pragma once

#include "block_device/BlockDeviceLCI.h"
#include "clipboard/ClipboardData.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <string>

namespace service {

class ClipboardStream : public block_device::BlockDeviceLCI {
public:
    // The first entry of the format; an empty stream when the content holds none.
    ClipboardStream(ClipboardContentList const& content, std::string const& format);
    ~ClipboardStream() override = default;

    bool isOpened() const override;
    // hx_NotSupportedFeature, and nothing changes, for any mode but read.
    hx::ErrorID open(hx::io::File::AccessMode mode) override;
    // hx_FileNotOpen when not open.
    hx::ErrorID close() override;
    hx::ErrorID flush() override;
    unsigned int read(hx::mem::MemoryAtomList& data, unsigned int size) override;
    unsigned int write(hx::mem::MemoryAtomList const& data) override;
    hx::ErrorID truncate() override;
    // Mode 0 counts from the start with the offset signed: a result before the start becomes 0,
    // one past the end the byte count. hx_WrongParameter for a mode other than 0, 1 and 2.
    hx::ErrorID seek(int offset, hx::io::SEEK_MODE mode) override;
    uint32_t length() const override;
    void registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify kind) override;
    void unregisterNotify(hx::io::NotifyInterface* receiver) override;
    void inspectChanges() override;

    std::string const& format() const { return mFormat; }

private:
    std::string mFormat;
    hx::mem::MemoryAtomList mBytes;
    uint32_t mPosition = 0;
    bool mOpened = false;
};

} // namespace service
