// What every window node shares: the show state's names, the node interface's neutral answers and
// the colour filter as it travels, written into a message and read back.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/LocalWindowNodeInterface.h"

#include "hx_test/LogCapture.h"

#include "Reflection.h"
#include "mem/MemoryAtomList.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace window_vocabulary_test {

using service::applicationsharing::ColorFilterUrpAdapter;

std::string bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

TEST(ShowState, NamesAreWrittenAndReadExactly)
{
    struct Row {
        int32_t value;
        char const* text;
    };
    std::vector<Row> const rows = {
        { 0, "NOT_INITIALIZED" },
        { 1, "SHOW_CONTENT" },
        { 2, "SHOW_SHAPE" },
        { 4, "HIDDEN" },
        { 3, "unknown SHOW_STATE id (3)" },
        { -1, "unknown SHOW_STATE id (-1)" },
    };
    for (Row const& row : rows) {
        std::ostringstream out;
        out << static_cast<service::SHOW_STATE>(row.value);
        EXPECT_EQ(out.str(), row.text);
    }
    EXPECT_EQ(service::SHOW_STATE2String.size(), 4u);
    for (auto const& [value, name] : service::SHOW_STATE2String) {
        service::SHOW_STATE read = static_cast<service::SHOW_STATE>(99);
        std::istringstream in(name);
        in >> read;
        EXPECT_FALSE(in.fail()) << name;
        EXPECT_EQ(read, value) << name;
    }
}

TEST(ShowState, AnUnknownWordFailsAndKeepsTheValue)
{
    for (char const* text : { "hidden", "SHOW", "4", "", "Hidden" }) {
        service::SHOW_STATE state = service::SHOW_SHAPE;
        std::istringstream in(text);
        in >> state;
        EXPECT_TRUE(in.fail()) << '"' << text << '"';
        EXPECT_EQ(state, service::SHOW_SHAPE) << '"' << text << '"';
    }
}

// A node that only prints itself: every other operation is the interface's own.
class BareNode : public service::LocalWindowNodeInterface {
public:
    std::ostream& operator<<(std::ostream& out) const override { return out << "bare node"; }
};

TEST(LocalWindowNodeInterface, AReplicaHasNoSystemWindowBehindIt)
{
    SmartPtr<BareNode> node(new BareNode());
    EXPECT_EQ(node->CapGetWindowInfoPtr(), nullptr);
    EXPECT_FALSE(node->GetTopLevelWindowInfo());
    hx::ColorFilter const filter(10, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    node->_CapShowShape();
    node->_CapShowContent(true);
    node->_CapHide();
    node->_CapSetColorFilter(filter, 7);
    std::ostringstream out;
    node->operator<<(out);
    EXPECT_EQ(out.str(), "bare node");
}

hx::ColorFilter filterOf(short red, float redScale, short alpha, float alphaScale)
{
    return hx::ColorFilter(red, redScale, 0, 1.0f, 0, 1.0f, alpha, alphaScale);
}

// The adapter's buffer after writing: the filter's own byte form.
std::string writtenBuffer(hx::ColorFilter const& filter)
{
    ColorFilterUrpAdapter adapter(filter);
    sl::asUrpXml(adapter);
    return bytesOf(adapter.mAdapter);
}

TEST(ColorFilterUrpAdapter, TheBufferHoldsOnlyThePartsThatAreActive)
{
    struct Row {
        char const* what;
        hx::ColorFilter filter;
        uint8_t flag;
        size_t size;
    };
    std::vector<Row> const rows = {
        { "neutral", filterOf(0, 1.0f, 0, 1.0f), 0, 1 },
        { "offsets", filterOf(40, 1.0f, 0, 1.0f), 2, 9 },
        { "factors", filterOf(0, 0.5f, 0, 1.0f), 1, 9 },
        { "both", filterOf(40, 0.5f, 128, 2.0f), 3, 17 },
    };
    for (Row const& row : rows) {
        std::string const buffer = writtenBuffer(row.filter);
        ASSERT_EQ(buffer.size(), row.size) << row.what;
        EXPECT_EQ(uint8_t(buffer[0]), row.flag) << row.what;
    }
    // Offsets follow in the order blue, green, red, alpha, two bytes each, low byte first.
    std::string const offsets = writtenBuffer(filterOf(40, 1.0f, 128, 1.0f));
    EXPECT_EQ(offsets.substr(1), std::string("\0\0\0\0\x28\0\x80\0", 8));
}

TEST(ColorFilterUrpAdapter, AFilterReadsBackAsWritten)
{
    std::vector<hx::ColorFilter> const filters = {
        filterOf(0, 1.0f, 0, 1.0f),
        filterOf(255, 1.0f, 1, 1.0f),
        filterOf(0, 0.25f, 0, 3.0f),
        hx::ColorFilter(1, 0.5f, 2, 0.75f, 3, 1.5f, 4, 1.0f),
    };
    for (hx::ColorFilter const& filter : filters) {
        SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(ColorFilterUrpAdapter(filter));
        std::string const text = bytesOf(package->mXmlPart);
        EXPECT_NE(text.find("\"ColorFilter\""), std::string::npos) << text;
        sl::XmlMessage reader;
        reader.Initialize(*package, {});
        ColorFilterUrpAdapter read(filterOf(9, 2.0f, 9, 2.0f));
        sl::RpcProperty<ColorFilterUrpAdapter>::deserialize(&read, reader);
        EXPECT_EQ(reader.GetReadError(), hx::NoError);
        EXPECT_TRUE(read.equals(filter)) << filter << " read as " << read.filter();
        EXPECT_EQ(read.offsetActive, filter.offsetActive);
        EXPECT_EQ(read.scalingActive, filter.scalingActive);
    }
}

TEST(ColorFilterUrpAdapter, CopiesTakeTheFilterAndNeverTheBuffer)
{
    ColorFilterUrpAdapter written(filterOf(40, 0.5f, 0, 1.0f));
    sl::asUrpXml(written);
    ASSERT_FALSE(written.mAdapter.empty());

    ColorFilterUrpAdapter copied(written);
    EXPECT_TRUE(copied.mAdapter.empty());
    EXPECT_TRUE(copied.equals(written));

    ColorFilterUrpAdapter assigned;
    assigned.mAdapter.write("old");
    assigned = written;
    EXPECT_TRUE(assigned.equals(written));
    EXPECT_EQ(bytesOf(assigned.mAdapter), "old");

    ColorFilterUrpAdapter const neutral;
    EXPECT_FALSE(neutral.offsetActive);
    EXPECT_FALSE(neutral.scalingActive);
    EXPECT_EQ(neutral.redScaling, 256);
    EXPECT_EQ(neutral.alphaOffset, 0);
    EXPECT_TRUE(neutral.mAdapter.empty());
}

TEST(ColorFilterUrpAdapter, TheDescriptionNamesTheWireTypeAndItsOneProperty)
{
    sl::TypeInfo const* type = ColorFilterUrpAdapter::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetXmlName_c_str(), "ColorFilter");
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    ASSERT_EQ(type->mProperties.size(), 1u);
    EXPECT_EQ(type->mProperties[0]->mName, "mAdapter");
    EXPECT_STREQ(type->mProperties[0]->mType->GetXmlName_c_str(), "sl:byteArray");
    SmartPtr<sl::ISerializable> made(type->Create("made", sl::cDataBehaviour, false, sl::LifeCycleCfg()));
    auto* adapter = dynamic_cast<ColorFilterUrpAdapter*>(made.get());
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->equals(filterOf(0, 1.0f, 0, 1.0f)));
}

// A peer's buffer shorter than its flag byte announces leaves the neutral filter, and says so.
TEST(ColorFilterUrpAdapter, ACutBufferFromAPeerLeavesTheNeutralFilter)
{
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(ColorFilterUrpAdapter(filterOf(40, 0.5f, 0, 1.0f)));
    std::string text = bytesOf(package->mXmlPart);
    std::string binary = bytesOf(*package);
    ASSERT_EQ(binary.size(), 17u) << text;
    // The same value with its byte array cut to five bytes.
    std::string const length = "17";
    size_t const at = text.find(length);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, length.size(), 1, '5');
    binary.resize(5);
    hx::mem::MemoryAtomList const xml(text.data(), uint32_t(text.size()));
    hx::mem::MemoryAtomList const bytes(binary.data(), uint32_t(binary.size()));

    hx::test::LogCapture capture;
    ColorFilterUrpAdapter read(filterOf(9, 2.0f, 9, 2.0f));
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        sl::XmlMessage reader;
        reader.Initialize(xml, bytes, {});
        sl::RpcProperty<ColorFilterUrpAdapter>::deserialize(&read, reader);
    });
    EXPECT_TRUE(read.equals(filterOf(0, 1.0f, 0, 1.0f))) << read.filter();
    EXPECT_NE(log.find("a colour filter of 5 bytes is cut short"), std::string::npos) << log;
}

} // namespace window_vocabulary_test
