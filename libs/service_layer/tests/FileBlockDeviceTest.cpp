// The block device over a file: opening by the stream's access bits, reads and writes at the
// position, truncation, and change reports when the file's status moves.
#include "FileBlockDevice.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace file_block_device_test {

using file_stream_test::FileBlockDevice;
using AccessMode = hx::io::File::AccessMode;

// Counts notifications without looking at their kind; the kind is chosen when the receiver is
// registered.
class Receiver : public hx::io::NotifyInterface {
public:
    void onChange(hx::io::Notify) override { ++mChanges; }
    int mChanges = 0;
};

// Gives each test a fresh folder of its own, so tests running at the same time do not meet in one
// file.
class FileDevice : public ::testing::Test {
protected:
    FileDevice()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/file_device_XXXXXX";
        mFolder = mkdtemp(folder);
        mPath = mFolder + "/data";
    }
    ~FileDevice() override
    {
        // The file goes first, since rmdir removes only an empty folder. If a test left no file,
        // this call fails without effect.
        std::remove(mPath.c_str());
        rmdir(mFolder.c_str());
    }
    // Replaces the old content. The temporary stream closes at the end of the statement, so the
    // text is in the file before the next step looks at it.
    void writeFile(std::string const& text) const { std::ofstream(mPath, std::ios::binary) << text; }
    static std::string readAll(FileBlockDevice& device, unsigned int size)
    {
        hx::mem::MemoryAtomList data;
        device.read(data, size);
        // Sized by what was read, not by what was asked for, so a short read gives a short text.
        std::string text(data.size(), '\0');
        data.copy_front(text.data(), unsigned(text.size()));
        return text;
    }

    std::string mFolder;
    std::string mPath;
};

TEST_F(FileDevice, OpensByTheStreamsAccessBits)
{
    struct Case {
        char const* name;
        bool exists;
        // The bits as the rows use them: 1 read, 2 write, 4 create, 8 truncate. So 6 is write and
        // create, 14 adds truncate, and 9 is read and truncate.
        int mode;
        hx::ErrorID result;
        std::string contentAfter; // "-" when the file is not there
    };
    Case const cases[] = {
        { "read a missing file", false, 1, hx::hx_FileDoesNotExists, "-" },
        { "write a missing file", false, 2, hx::hx_FileDoesNotExists, "-" },
        { "create a missing file", false, 6, hx::NoError, "" },
        { "read an existing file", true, 1, hx::NoError, "hello" },
        { "truncate on opening", true, 14, hx::NoError, "" },
        { "truncate bit without write access keeps the data", true, 9, hx::NoError, "hello" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so that no row depends on what the one before it left behind.
        std::remove(mPath.c_str());
        if (c.exists)
            writeFile("hello");
        FileBlockDevice device(mPath);
        EXPECT_EQ(device.open(AccessMode(c.mode)), c.result);
        EXPECT_EQ(device.isOpened(), c.result == hx::NoError);
        device.close();
        std::ifstream in(mPath, std::ios::binary);
        // A file that cannot be opened gives "-", which keeps a missing file apart from an empty
        // one.
        std::string const content = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "-";
        EXPECT_EQ(content, c.contentAfter);
    }
}

TEST_F(FileDevice, ReadsWritesAndTruncatesAtThePosition)
{
    writeFile("0123456789");
    FileBlockDevice device(mPath);
    EXPECT_EQ(device.seek(0, hx::io::SEEK_FROM_BEGIN), hx::hx_FileNotOpen);
    ASSERT_EQ(device.open(AccessMode(3)), hx::NoError);
    EXPECT_EQ(device.length(), 10u);
    ASSERT_EQ(device.seek(4, hx::io::SEEK_FROM_BEGIN), hx::NoError);
    // Reading moves the position from 4 to 7, so the next read starts at the 7 and ends with the
    // file.
    EXPECT_EQ(readAll(device, 3), "456");
    EXPECT_EQ(readAll(device, 100), "789") << "fewer at the end";
    EXPECT_EQ(readAll(device, 100), "");
    ASSERT_EQ(device.seek(12, hx::io::SEEK_FROM_BEGIN), hx::NoError) << "past the end is a position";
    hx::mem::MemoryAtomList ab(reinterpret_cast<uint8_t const*>("ab"), 2u);
    EXPECT_EQ(device.write(ab), 2u);
    // The 2 bytes went to position 12 of a 10-byte file, which makes 14.
    EXPECT_EQ(device.length(), 14u);
    // 14 - 4 is position 10, and truncate cuts the file there.
    ASSERT_EQ(device.seek(-4, hx::io::SEEK_FROM_END), hx::NoError);
    EXPECT_EQ(device.truncate(), hx::NoError);
    EXPECT_EQ(device.length(), 10u);
    // 10 - 11 would lie before the start of the file.
    EXPECT_EQ(device.seek(-11, hx::io::SEEK_FROM_END), hx::hx_WrongParameter);
    // A position from the start beyond 2^31 is an unsigned offset, not a negative one.
    EXPECT_EQ(device.seek(int(0x90000000u), hx::io::SEEK_FROM_BEGIN), hx::NoError);
}

TEST_F(FileDevice, ReportsAChangeOfTheFileOnce)
{
    writeFile("one");
    FileBlockDevice device(mPath);
    Receiver receiver;
    device.registerNotify(&receiver, hx::io::NOTIFY_CHANGED);
    // The file has not moved since the device was made, so the first inspection reports nothing.
    device.inspectChanges();
    EXPECT_EQ(receiver.mChanges, 0);
    // The length goes from 3 to 13, so the status differs even if the clock has not visibly
    // advanced.
    writeFile("a longer text");
    device.inspectChanges();
    // The first inspection took over the new status, so this one finds no difference.
    device.inspectChanges();
    EXPECT_EQ(receiver.mChanges, 1);
    device.unregisterNotify(&receiver);
    writeFile("x");
    device.inspectChanges();
    EXPECT_EQ(receiver.mChanges, 1);
}

} // namespace file_block_device_test
