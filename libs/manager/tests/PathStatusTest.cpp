/*
 * Checks what a Path knows about its object: attributes, length, dates, comparison, change
 * receivers and the binary form. A Path caches the status it read, so the tests change the file
 * behind its back and then call invalidateCache or refreshFlags to see which answers are old and
 * which are new. Counter stands in for a change receiver. The last test needs no file, because
 * serialize and deserialize deal only with the text and the file flag.
 */
#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using hx::io::Path;
using hx::test::TempDir;
using hx::test::writeFile;

TEST(PathStatus, MissingObjectsAndTheCache)
{
    TempDir dir;
    std::string const name = dir.dir() + "later.txt";
    Path p(name, true);
    EXPECT_EQ(p.getAttributes(), hx::io::ATTR_NONE);
    // The largest 64-bit value marks a missing object, so that it cannot be confused with an empty
    // file of length 0.
    EXPECT_EQ(p.Length(), UINT64_MAX);
    EXPECT_FALSE(hx::io::exist(name));
    writeFile(name, "12345");
    // Even the answer that nothing exists is kept until the cache is dropped.
    EXPECT_EQ(p.getAttributes(), hx::io::ATTR_NONE) << "the answer is cached";
    p.invalidateCache();
    EXPECT_EQ(p.getAttributes(), hx::io::ATTR_EXISTS | hx::io::ATTR_FILE);
    EXPECT_EQ(p.Length(), 5u);
    EXPECT_TRUE(hx::io::exist(name));
    EXPECT_TRUE(hx::io::exist(dir.dir()));
}

TEST(PathStatus, ModesBecomeAttributes)
{
    TempDir dir;
    using hx::io::Attribute;
    // The execute bit of one class is enough for ATTR_EXECUTABLE: 0601 has it only for others.
    // ATTR_ALL_ACCESS appears for 0777 but not for 0754 or 0700.
    struct Case {
        unsigned mode;
        bool folder;
        Attribute expected;
    } const cases[] = {
        { 0644, false, hx::io::ATTR_EXISTS | hx::io::ATTR_FILE },
        { 0444, false, hx::io::ATTR_EXISTS | hx::io::ATTR_FILE | hx::io::ATTR_READONLY },
        { 0754, false, hx::io::ATTR_EXISTS | hx::io::ATTR_FILE | hx::io::ATTR_EXECUTABLE },
        { 0601, false, hx::io::ATTR_EXISTS | hx::io::ATTR_FILE | hx::io::ATTR_EXECUTABLE },
        { 0777, false, hx::io::ATTR_EXISTS | hx::io::ATTR_FILE | hx::io::ATTR_EXECUTABLE | hx::io::ATTR_ALL_ACCESS },
        { 0700, true, hx::io::ATTR_EXISTS | hx::io::ATTR_DIRECTORY | hx::io::ATTR_EXECUTABLE },
    };
    int i = 0;
    for (auto const& c : cases) {
        std::string name = dir.dir() + "object" + std::to_string(i++);
        if (c.folder)
            std::filesystem::create_directory(name);
        else
            writeFile(name, "x");
        ::chmod(name.c_str(), c.mode);
        // The path claims to be a file even for the folder case, so that the flag has to be
        // corrected by the status read.
        Path p(name, true);
        EXPECT_EQ(p.getAttributes(), c.expected) << std::oct << c.mode;
        EXPECT_EQ(p.mIsFile, !c.folder) << "a refresh tells files from folders";
    }
}

TEST(PathStatus, SetAttributesWritesPermissionBits)
{
    TempDir dir;
    using hx::io::Attribute;
    // Attributes are turned into a complete mode, not merged into the old one: read-only takes
    // 0755 to 0444, and adding executable gives 0544. ATTR_NONE is a request for 0644, while the
    // last row, with only existence and type, leaves 0640 as it was.
    struct Case {
        unsigned before;
        Attribute attributes;
        unsigned after;
    } const cases[] = {
        { 0755, hx::io::ATTR_READONLY, 0444 },
        { 0555, hx::io::ATTR_NONE, 0644 },
        { 0644, hx::io::ATTR_READONLY | hx::io::ATTR_EXECUTABLE, 0544 },
        { 0700, hx::io::ATTR_ALL_ACCESS | hx::io::ATTR_DIRECTORY, 0777 },
        { 0600, hx::io::ATTR_ALL_ACCESS, 0666 },
        { 0640, hx::io::ATTR_EXISTS | hx::io::ATTR_FILE, 0640 },
    };
    std::string const name = dir.dir() + "f";
    writeFile(name, "x");
    for (auto const& c : cases) {
        ::chmod(name.c_str(), c.before);
        // A new Path for each case keeps the status cached in the previous round out of the
        // result.
        Path p(name, true);
        EXPECT_EQ(p.setAttributes(c.attributes), hx::NoError);
        EXPECT_EQ(hx::test::modeOf(name), c.after) << std::oct << c.before;
    }
    EXPECT_EQ(Path(dir.dir() + "missing", true).setAttributes(hx::io::ATTR_NONE), hx::hx_CouldNotOpenFile);
}

TEST(PathStatus, ModificationDatesRoundTripInUtc)
{
    TempDir dir;
    std::string const name = dir.dir() + "dated";
    writeFile(name, "x");
    Path p(name, true);
    // tm counts years from 1900 and months from 0, so these values mean 3 February 2001, 04:05:06.
    tm when {};
    when.tm_year = 101;
    when.tm_mon = 1;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    ASSERT_EQ(p.setModificationDate(when), hx::NoError);
    // Forces the date to be read back from the file instead of from this object.
    p.invalidateCache();
    tm const& read = p.getModificationDate();
    EXPECT_EQ(read.tm_year, 101);
    EXPECT_EQ(read.tm_mon, 1);
    EXPECT_EQ(read.tm_mday, 3);
    EXPECT_EQ(read.tm_hour, 4);
    EXPECT_EQ(read.tm_sec, 6);
    EXPECT_NE(Path(dir.dir() + "nothing/here", true).setModificationDate(when), hx::NoError);
}

TEST(PathStatus, FileComparisons)
{
    TempDir dir;
    // The two names differ only in case and the contents agree, so the table below can tell a
    // comparison by name from one by path.
    std::string const a = dir.dir() + "a.TXT";
    std::string const b = dir.dir() + "sub/A.txt";
    std::filesystem::create_directory(dir.dir() + "sub");
    std::filesystem::create_directory(dir.dir() + "other");
    writeFile(a, "same");
    writeFile(b, "same");
    tm when {};
    // Both files get 1 January 2010, otherwise the comparison by date would depend on when they
    // were written.
    when.tm_year = 110;
    when.tm_mday = 1;
    Path(a, true).setModificationDate(when);
    Path(b, true).setModificationDate(when);
    using P = Path;
    // With properties 0 two existing files count as equal whatever their paths, but a missing file
    // or a pair of folders never does. CMP_PATH compares resolved paths, so sub/../a.TXT equals
    // a.TXT.
    struct Case {
        std::string first, second;
        uint32_t properties;
        bool equal;
    } const cases[] = {
        { a, dir.dir() + "sub/../a.TXT", P::CMP_PATH, true },
        { a, b, 0, true },
        { a, b, P::CMP_PATH, false },
        { a, b, P::CMP_NAME | P::CMP_SIZE | P::CMP_MODIFICATION_DATE, true },
        { a, dir.dir() + "missing", 0, false },
        { dir.dir() + "sub", dir.dir() + "other", 0, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::io::fileEquals(c.first, c.second, c.properties), c.equal) << c.first << " / " << c.second;
    // The size is now 16 instead of 4 bytes, which only the size comparison may notice.
    writeFile(b, "different length");
    EXPECT_FALSE(hx::io::fileEquals(a, b, P::CMP_SIZE));
    EXPECT_TRUE(hx::io::fileEquals(a, b, P::CMP_NAME));
    EXPECT_TRUE(P::FileEqualsWildcard("report.txt", "rep*.t?t"));
    // Wildcards respect case, unlike the name comparison above.
    EXPECT_FALSE(P::FileEqualsWildcard("Report.txt", "rep*"));
}

// Counts calls and keeps the latest kind. With mPathToLeave set it unregisters itself from inside
// the call, so the Path must cope with its receiver list changing while it is being walked. The
// pointer is borrowed and not owned.
class Counter : public hx::io::NotifyInterface {
public:
    void onChange(hx::io::Notify kind) override
    {
        ++mCalls;
        mLastKind = kind;
        if (mPathToLeave != nullptr)
            mPathToLeave->unregisterNotify(this);
    }
    int mCalls = 0;
    hx::io::Notify mLastKind = hx::io::Notify(-1);
    Path* mPathToLeave = nullptr;
};

TEST(PathStatus, ReceiversHearOfNewModificationDates)
{
    TempDir dir;
    std::string const name = dir.dir() + "watched";
    writeFile(name, "x");
    Path p(name, true);
    Counter one, two, leaver, stranger;
    // Registering the same receiver twice must not double its calls. The kind given here is also
    // not what arrives later: onChange gets NOTIFY_CHANGED.
    p.registerNotify(&one, hx::io::Notify(5));
    p.registerNotify(&one, hx::io::Notify(6));
    p.registerNotify(&two, hx::io::NOTIFY_CHANGED);
    p.registerNotify(&leaver, hx::io::NOTIFY_CHANGED);
    leaver.mPathToLeave = &p;
    // Removing a receiver that was never registered must leave the others in place.
    p.unregisterNotify(&stranger);

    p.refreshFlags();
    EXPECT_EQ(one.mCalls, 0) << "the first date is only recorded";
    p.refreshFlags();
    EXPECT_EQ(one.mCalls, 0) << "no change, no call";

    tm when {};
    when.tm_year = 99;
    when.tm_mday = 9;
    p.setModificationDate(when);
    // Receivers hear of a change when a refresh finds a date other than the recorded one; by now
    // each has been called exactly once.
    p.refreshFlags();
    EXPECT_EQ(one.mCalls, 1);
    EXPECT_EQ(one.mLastKind, hx::io::NOTIFY_CHANGED);
    EXPECT_EQ(two.mCalls, 1);
    EXPECT_EQ(leaver.mCalls, 1);

    when.tm_year = 98;
    p.setModificationDate(when);
    p.refreshFlags();
    EXPECT_EQ(one.mCalls, 2);
    EXPECT_EQ(leaver.mCalls, 1) << "unregistered itself while being called";

    // A copy has receivers of its own: none.
    Path copy(p);
    // The copy changes the same file, so there is a real change to report, yet the original's
    // receivers must not hear of it from the copy.
    when.tm_year = 97;
    copy.setModificationDate(when);
    copy.refreshFlags();
    EXPECT_EQ(one.mCalls, 2);
}

TEST(PathStatus, BufferForm)
{
    hx::mem::MemoryAtomList buffer;
    Path("/a/b.txt", true).serialize(buffer);
    std::vector<uint8_t> bytes(buffer.size());
    buffer.copy(bytes.data());
    // Layout: one byte for the file flag, four bytes of length with the lowest first, then the
    // text without a terminating zero. The text has 8 characters.
    std::vector<uint8_t> expected = { 1, 8, 0, 0, 0 };
    for (char c : std::string("/a/b.txt"))
        expected.push_back(uint8_t(c));
    EXPECT_EQ(bytes, expected);

    // Starts with another text and the folder flag, so both have to be replaced by the buffer's
    // content.
    Path back("/old/", false);
    EXPECT_EQ(back.deserialize(buffer), hx::NoError);
    EXPECT_EQ(back.getPath(), "/a/b.txt");
    EXPECT_TRUE(back.mIsFile);

    // Any flag byte other than 0 should read as a file; 7 stands for such a value.
    uint8_t const seven[] = { 7, 2, 0, 0, 0, 'x', 'y' };
    hx::mem::MemoryAtomList other(seven, sizeof seven);
    EXPECT_EQ(back.deserialize(other), hx::NoError);
    EXPECT_TRUE(back.mIsFile);
    EXPECT_EQ(back.getPath(), "xy");

    // Three ways to be too short: a length of 9 with a single byte behind it, a header cut after
    // three bytes, and no data. The record must be complete before anything is consumed or
    // assigned.
    for (std::vector<uint8_t> shortForm :
        { std::vector<uint8_t> { 1, 9, 0, 0, 0, 'a' }, std::vector<uint8_t> { 0, 1, 0 }, std::vector<uint8_t> {} }) {
        hx::mem::MemoryAtomList cut(shortForm.data(), uint32_t(shortForm.size()));
        EXPECT_EQ(back.deserialize(cut), hx::sl_DataContentError);
        EXPECT_EQ(cut.size(), shortForm.size()) << "nothing taken";
        EXPECT_EQ(back.getPath(), "xy") << "path unchanged";
    }
}

} // namespace
