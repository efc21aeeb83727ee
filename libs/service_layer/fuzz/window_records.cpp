// Reads what a sharing peer sends about one window, as a replica node reads it (the current object
// in the replica roles, a repository that knows the content base): the first input byte picks the
// value, a property record, a colour filter or a content reference; the rest, up to its first zero
// byte, is the XML part and the remainder the binary appendix. Nothing may crash or read outside a
// buffer. Oracle: what was read writes and reads back as the same value.
#include "hx_test/FuzzPackage.h"

#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowProperties.h"

#include "Reflection.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using service::WindowContentRMI;
using service::WindowProperties;
using service::applicationsharing::ColorFilterUrpAdapter;

// The object a node's incoming call is about.
class ReadingNode : public sl::IExternizable {
    SL_REMOTE_REFLECTION(ReadingNode, sl::IExternizable)
};

void ReadingNode::reflectionSetup(sl::TypeInfo*)
{
}

template <class T>
void readInto(T& value, sl::SerialScatterGather const& package, SmartPtr<sl::TypeRepository> const& types)
{
    sl::XmlMessage reader;
    reader.Initialize(package, types);
    sl::RpcProperty<T>::deserialize(&value, reader);
}

bool sameRecord(WindowProperties const& a, WindowProperties const& b)
{
    return a.m_windowRegion.equals(b.m_windowRegion) && a.m_position.x == b.m_position.x
        && a.m_position.y == b.m_position.y && a.m_showState == b.m_showState && a.m_colorFilter.equals(b.m_colorFilter)
        && a.m_fillColor == b.m_fillColor && a.mWindowTitle == b.mWindowTitle && a.mZLevel == b.mZLevel
        && a.mWindowId == b.mWindowId && a.mWindowState == b.mWindowState;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    static SmartPtr<sl::TypeRepository> const types = [] {
        SmartPtr<sl::TypeRepository> made(new sl::TypeRepository());
        made->SetType(WindowContentRMI::getStaticTypeInfo());
        return made;
    }();
    SmartPtr<sl::SerialScatterGather> package = hx::test::packageFromFuzzInput(data + 1, size - 1, 1);
    SmartPtr<ReadingNode> node(new ReadingNode());
    node->setWorkBehaviour(sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT));
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    context->PushCurrentObject(node.get());
    switch (data[0] % 3) {
    case 0: {
        WindowProperties record;
        readInto(record, *package, types);
        WindowProperties again;
        readInto(again, *sl::asUrpXml(record), types);
        if (!sameRecord(record, again))
            std::abort();
        break;
    }
    case 1: {
        ColorFilterUrpAdapter filter;
        readInto(filter, *package, types);
        ColorFilterUrpAdapter again;
        readInto(again, *sl::asUrpXml(filter), types);
        if (!again.equals(filter) || again.offsetActive != filter.offsetActive
            || again.scalingActive != filter.scalingActive)
            std::abort();
        break;
    }
    default: {
        SmartPtr<WindowContentRMI> content;
        readInto(content, *package, types);
        if (content) {
            SmartPtr<WindowContentRMI> again;
            readInto(again, *sl::asUrpXml(content), types);
            if (!again || again->mDebugName != content->mDebugName)
                std::abort();
        }
        break;
    }
    }
    context->PopCurrentObject();
    return 0;
}
