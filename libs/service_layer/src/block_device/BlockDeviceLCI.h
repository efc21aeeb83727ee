// service::block_device::BlockDeviceLCI: the local block device a file stream server works on, a
// byte array with a current position. The server calls it on its own thread, one call at a time;
// a device shared by several servers of one file is used by their master alone. Change reports go
// to the registered receivers on the thread that finds the change.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "io/File.h"
#include "io/Path.h"

#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
} // namespace hx::mem

namespace service::block_device {

class BlockDeviceLCI : public hx::smart_ptr::Obj {
public:
    ~BlockDeviceLCI() override = default;

    // True while the device is open.
    virtual bool isOpened() const = 0;
    // Opens with the access bits of the file stream (read 1, write 2, create 4, truncate 8);
    // opening an open device opens it anew with the bits given. 0 on success.
    virtual hx::ErrorID open(hx::io::File::AccessMode mode) = 0;
    virtual hx::ErrorID close() = 0;
    // Writes buffered data through.
    virtual hx::ErrorID flush() = 0;
    // Appends up to `size` bytes from the position to the (empty) list and moves the position on;
    // fewer at the end of the data. Answers the count.
    virtual unsigned int read(hx::mem::MemoryAtomList& data, unsigned int size) = 0;
    // Writes the list's bytes at the position; answers how many were written.
    virtual unsigned int write(hx::mem::MemoryAtomList const& data) = 0;
    // Cuts the data at the position.
    virtual hx::ErrorID truncate() = 0;
    // Mode 0 counts from the start (the offset read as unsigned: a file stream's positions reach
    // 2^32 - 1), 1 from the position, 2 from the end.
    virtual hx::ErrorID seek(int offset, hx::io::SEEK_MODE mode) = 0;
    virtual uint32_t length() const = 0;
    // From now on changes of the data are reported to the receiver's onChange.
    virtual void registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify kind) = 0;
    virtual void unregisterNotify(hx::io::NotifyInterface* receiver) = 0;
    // Looks for changes now and reports them; may do nothing.
    virtual void inspectChanges() = 0;
};

} // namespace service::block_device
