#include "ClassVersion.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

sl::ClassVersion version(char const* name, char const* revision, char const* compatible)
{
    return sl::ClassVersion(64, name, revision, compatible);
}

TEST(ClassVersion, RevisionTextsAndVersionTexts)
{
    struct Case {
        char const* revision;
        sl::ClassVersion::Parts parts;
        char const* text;
    };
    for (Case const& c :
        { Case { "Revision: 1.29 $", { 1, 29, 0, 0 }, "1.29" }, Case { "$Revision: 1.2.3 $", { 1, 2, 3, 0 }, "1.2.3" },
            Case { "Revision: 1.2.0.4", { 1, 2, 0, 4 }, "1.2.0.4" },
            Case { "Revision: 70000.1", { 4464, 1, 0, 0 }, "4464.1" }, Case { "Revision:", { 0, 0, 0, 0 }, "0.0" },
            Case { "Revision: 3.x.5", { 3, 0, 0, 0 }, "3.0" }, Case { "", { 0, 0, 0, 0 }, "0.0" } }) {
        sl::ClassVersion v = version("A", c.revision, c.revision);
        EXPECT_EQ(v.mVersion, c.parts) << c.revision;
        EXPECT_EQ(v.GetVersion(), c.text) << c.revision;
        EXPECT_EQ(v.GetCompatibleVersion(), c.text) << c.revision;
    }
}

TEST(ClassVersion, CompatibilityRule)
{
    struct Case {
        char const* mine;
        char const* mineCompatible;
        char const* other;
        char const* otherCompatible;
        hx::ErrorID result;
    };
    for (Case const& c :
        { Case { "Revision: 1.29 $", "Revision: 1.29 $", "Revision: 1.29 $", "Revision: 1.29 $", hx::NoError },
            Case {
                "Revision: 1.29", "Revision: 1.29", "Revision: 1.28", "Revision: 1.0", hx::sl_ProtocollVersionToNew },
            Case {
                "Revision: 1.29", "Revision: 1.0", "Revision: 1.30", "Revision: 1.30", hx::sl_ProtocollVersionToOld },
            Case { "Revision: 1.29", "Revision: 1.0", "Revision: 1.30", "Revision: 1.20", hx::NoError } }) {
        EXPECT_EQ(
            version("Klass", c.mine, c.mineCompatible).equals(version("Klass", c.other, c.otherCompatible)), c.result)
            << c.mine << " " << c.other;
    }
    EXPECT_EQ(version("Klass", "Revision: 1.29", "Revision: 1.29")
                  .equals(version("Other", "Revision: 1.29", "Revision: 1.29")),
        hx::sl_ProtocollVersionMismatch);
}

TEST(ClassVersion, WireFormIsEighteenLittleEndianBytes)
{
    sl::ClassVersion v = version("IProperty", "Revision: 1.29.258.3", "Revision: 1.2");
    hx::mem::MemoryAtomList buffer;
    v.serialize(buffer);
    ASSERT_EQ(buffer.size(), sl::ClassVersion::SizeOf());
    unsigned char bytes[18];
    buffer.copy(bytes);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, v.mClassId);
    unsigned char const versions[16] = { 1, 0, 29, 0, 2, 1, 3, 0, 1, 0, 2, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(bytes + 2, versions, 16), 0);

    sl::ClassVersion back;
    ASSERT_TRUE(back.deserialize(buffer));
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(back.mClassId, v.mClassId);
    EXPECT_EQ(back.mVersion, v.mVersion);
    EXPECT_EQ(back.mCompatibleVersion, v.mCompatibleVersion);
    EXPECT_EQ(back.mType, 0);

    hx::mem::MemoryAtomList shortBuffer(bytes, 17);
    EXPECT_FALSE(back.deserialize(shortBuffer));
    EXPECT_EQ(shortBuffer.size(), 17u);
}

TEST(ClassVersion, ListsCompareLayerByLayer)
{
    sl::ClassVersionList mine { version("A", "Revision: 1.29", "Revision: 1.29"),
        version("B", "Revision: 1.29", "Revision: 1.0") };
    sl::ClassVersionList same = mine;
    EXPECT_EQ(mine.equals(same), hx::NoError);
    sl::ClassVersionList newer { mine[0], version("B", "Revision: 1.30", "Revision: 1.30") };
    EXPECT_EQ(mine.equals(newer), hx::sl_ProtocollVersionToOld);
    sl::ClassVersionList shorter { mine[0] };
    EXPECT_EQ(mine.equals(shorter), hx::sl_ProtocollVersionMismatch);
    EXPECT_EQ(mine.Find("B"), mine.begin() + 1);
    EXPECT_EQ(mine.Find("C"), mine.end());
}

TEST(ClassVersion, Printing)
{
    sl::ClassVersion v = version("A", "Revision: 1.29 $", "Revision: 1.2.0.4");
    std::ostringstream out;
    out << v;
    std::ostringstream id;
    id << std::hex << v.mClassId;
    EXPECT_EQ(out.str(), "class_id: 0x" + id.str() + ",\n version: 1.29.0.0\n compatible to: 1.2.0.4");
    sl::ClassVersionList list { v };
    std::ostringstream listOut;
    listOut << list;
    EXPECT_EQ(listOut.str(), "class version list consisting of 1 layers:\n" + out.str() + "\n");
}

} // namespace
