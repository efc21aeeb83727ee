// The input-control and pointer-mouse objects as the type system describes them: wire names,
// roles, remote methods with their flags and wire types, the replicated properties and the
// published vocabulary; the private local calls; what a proxy answers before it is attached; and
// the channels of requesting users, kept only for the users holding a role.
#include "Reflection.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace input_control_types_test {

using namespace service::remote_control;

std::string argumentTypes(sl::MethodInfo const& method)
{
    std::string text;
    for (sl::TypeInfo const* argument : method.mSignature->mArguments)
        text += (text.empty() ? "" : ",") + argument->mXmlName;
    return text;
}

struct MethodRow {
    char const* name;
    int modifier;
    char const* arguments;
};

void expectMethods(sl::TypeInfo const& type, std::vector<MethodRow> const& rows)
{
    ASSERT_EQ(type.mMethods.size(), rows.size()) << type.mTypeName;
    for (size_t i = 0; i < rows.size(); ++i) {
        sl::MethodInfo const& method = *type.mMethods[i];
        EXPECT_EQ(method.mName, rows[i].name);
        EXPECT_EQ(method.mAttributes, rows[i].modifier) << rows[i].name;
        EXPECT_EQ(argumentTypes(method), rows[i].arguments) << rows[i].name;
        EXPECT_EQ(method.mSignature->mResult->mXmlName, "xs:void") << rows[i].name;
    }
}

TEST(InputControlTypes, TheClassesCarryTheirWireNamesRolesAndDeclarations)
{
    struct Row {
        sl::TypeInfo const* type;
        sl::TypeInfo const* parent;
        char const* xmlName;
        char const* path;
        char const* line;
        bool created;
    };
    Row const rows[] = {
        { InputControlRMI::getStaticTypeInfo(), LocalInputControlInterface::getStaticTypeInfo(), "InputControl",
            "libs/service_layer/src/remote_control/InputControlRMI", "131", false },
        { InputControlClientProxy::getStaticTypeInfo(), InputControlRMI::getStaticTypeInfo(), "InputControl",
            "libs/service_layer/src/remote_control/InputControlClientProxy", "32", true },
        { PointerMouseRMI::getStaticTypeInfo(), sl::IExternizable::getStaticTypeInfo(), "PointerMouse",
            "libs/service_layer/src/remote_control/PointerMouseRMI", "56", false },
        { PointerMouseClientProxy::getStaticTypeInfo(), PointerMouseRMI::getStaticTypeInfo(), "PointerMouse",
            "libs/service_layer/src/remote_control/PointerMouseClientProxy", "32", true },
        { LocalInputControlInterface::getStaticTypeInfo(), sl::IExternizable::getStaticTypeInfo(),
            "LocalInputControlInterface", "libs/service_layer/src/remote_control/LocalInputControlInterface", "96",
            false },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(row.type->mBaseClass, row.parent) << row.type->mTypeName;
        EXPECT_EQ(row.type->mXmlName, row.xmlName) << row.type->mTypeName;
        EXPECT_EQ(row.type->GetAnnotation(sl::TypeInfo::cDeclarationPath), row.path);
        EXPECT_EQ(row.type->GetAnnotation(sl::TypeInfo::cDeclarationLine), row.line);
        SmartPtr<sl::ISerializable> made(row.type->Create("made", sl::IS_CLIENT, false, sl::LifeCycleCfg()));
        EXPECT_EQ(made.get() != nullptr, row.created) << row.type->mTypeName;
    }
    auto const role
        = [](sl::TypeInfo const* type) { return type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT); };
    EXPECT_EQ(role(InputControlRMI::getStaticTypeInfo()), 4u);
    EXPECT_EQ(role(PointerMouseRMI::getStaticTypeInfo()), 4u);
    EXPECT_EQ(role(InputControlClientProxy::getStaticTypeInfo()), 48u);
    EXPECT_EQ(role(PointerMouseClientProxy::getStaticTypeInfo()), 48u);
    EXPECT_EQ(role(LocalInputControlInterface::getStaticTypeInfo()) & sl::IS_SYSTEM, uint64_t(sl::IS_SYSTEM));
}

TEST(InputControlTypes, TheRemoteMethodsGoWhereTheirFlagsSay)
{
    expectMethods(*LocalInputControlInterface::getStaticTypeInfo(),
        { { "getLocalInputControlInterface", sl::PRIVATE, "LocalInputControlInterface" } });
    // The same local method as every stream source has.
    std::string const recordingArguments
        = argumentTypes(*service::recording::RecordingStreamSourceHelperRMI::getStaticTypeInfo()->GetMethod(
            "getRecordingStreamSourceLCI"));
    expectMethods(*InputControlRMI::getStaticTypeInfo(),
        {
            { "controlKeyboardRequest", sl::HOME_CHANNEL, "xs:string,xs:boolean,xs:int,xs:int" },
            { "controlMouseRequest", sl::HOME_CHANNEL, "xs:string,xs:int,sl:Point,xs:int,xs:string,xs:string" },
            { "flushStateRequest", sl::HOME_CHANNEL, "xs:string" },
            { "onControlMouseEvent", sl::ALL_SUBSCRIBERS, "xs:string,xs:int,sl:Point,xs:int,xs:int" },
            { "onControlKeyboardEvent", sl::ALL_SUBSCRIBERS, "xs:string,xs:boolean,xs:int,xs:int" },
            { "getRecordingStreamSourceLCI", sl::PRIVATE, recordingArguments.c_str() },
        });
    expectMethods(*PointerMouseRMI::getStaticTypeInfo(),
        { { "pointerMouseRequest", sl::HOME_CHANNEL, "xs:string,xs:int,sl:Point,xs:string,xs:string" } });
    EXPECT_TRUE(PointerMouseRMI::getStaticTypeInfo()->mProperties.empty());
}

// The last pointer state is replicated; the three name tables and every entry of them are
// published as constants, in ascending value order.
TEST(InputControlTypes, ThePropertiesAreTheLastPointerStateAndTheVocabulary)
{
    sl::TypeInfo const* type = InputControlRMI::getStaticTypeInfo();
    std::vector<std::string> expected
        = { "mLastMouseAction_mPos", "mLastMouseAction_mShape", "mLastMouseAction_mModifiers", "cMouseShapeNames" };
    for (auto const& entry : MOUSE_SHAPE_NAME2String)
        expected.push_back(entry.second);
    expected.push_back("cModifiers");
    for (auto const& entry : MODIFIERS2String)
        expected.push_back(entry.second);
    expected.push_back("cX11ToSymbolName");
    for (auto const& entry : X11ToString)
        expected.push_back(entry.second);
    std::vector<std::string> names;
    for (sl::PropertyInfo const* property : type->mProperties)
        names.push_back(property->mName);
    EXPECT_EQ(names, expected);

    EXPECT_EQ(type->mProperties[0]->mType->mXmlName, "sl:Point");
    EXPECT_EQ(type->mProperties[1]->mType->mXmlName, "xs:int");
    EXPECT_EQ(type->mProperties[2]->mType->mXmlName, "xs:int");
    EXPECT_EQ(type->mProperties[3]->mType->mXmlName, "sl:dict[xs:int,xs:string]");
    EXPECT_TRUE(type->mProperties[3]->mType->hasTrait(sl::TypeInfo::IS_STATIC));
    EXPECT_EQ(*InputControlRMI::cMouseShapeNames, MOUSE_SHAPE_NAME2String);
    EXPECT_EQ(*InputControlRMI::cX11ToSymbolName, X11ToString);
}

// The properties read from and write into the last mouse action itself.
TEST(InputControlTypes, TheReplicatedPropertiesAreThoseOfTheLastMouseAction)
{
    SmartPtr<InputControlClientProxy> proxy(new InputControlClientProxy());
    proxy->setMouseEvent("u", MouseAction(rfbRShift, { 31, -7 }, 0, QX_WAIT, false));
    sl::TypeInfo const* type = InputControlRMI::getStaticTypeInfo();
    auto* base = reinterpret_cast<char*>(static_cast<InputControlRMI*>(proxy.get()));
    auto const at = [&](char const* name) { return base + type->mPropertiesByName.at(name)->mOffset; };
    EXPECT_EQ(*reinterpret_cast<hx::Point*>(at("mLastMouseAction_mPos")), (hx::Point { 31, -7 }));
    EXPECT_EQ(*reinterpret_cast<MOUSE_SHAPE_NAME*>(at("mLastMouseAction_mShape")), QX_WAIT);
    EXPECT_EQ(*reinterpret_cast<MODIFIERS*>(at("mLastMouseAction_mModifiers")), rfbRShift);
}

TEST(InputControlTypes, AnUnattachedProxyFindsItsFacesAndKeepsItsDefaults)
{
    SmartPtr<InputControlClientProxy> proxy(new InputControlClientProxy());
    EXPECT_EQ(proxy->getOwnUserId(), "not_initalized");
    // A request without a server sends nothing but still names its user.
    proxy->controlKeyboard(KeyboardAction(0x61, 0x61, true, false));
    EXPECT_EQ(proxy->getRequestingKeyboardUser(), "not_initalized");

    LocalInputControlInterface* face = nullptr;
    LocalInputControlInterface** out = &face;
    EXPECT_EQ(proxy->rawInvokeWith("getLocalInputControlInterface", out), hx::NoError);
    EXPECT_EQ(face, static_cast<LocalInputControlInterface*>(proxy.get()));
    service::recording::RecordingStreamSourceLCI* source = nullptr;
    EXPECT_EQ(service::recording::RecordingStreamSourceHelperRMI::find(*proxy, source), hx::NoError);
    EXPECT_EQ(source, static_cast<service::recording::RecordingStreamSourceLCI*>(proxy.get()));
    EXPECT_FALSE(proxy->isStreamAvailable());

    SmartPtr<PointerMouseClientProxy> pointer(new PointerMouseClientProxy());
    EXPECT_EQ(pointer->getInstanceName(), "urpPointerMouse");
}

TEST(InputControlTypes, OnlyTheUsersHoldingARoleKeepTheirChannels)
{
    SmartPtr<InputControlClientProxy> proxy(new InputControlClientProxy());
    std::vector<int32_t>& channels = sl::SerializationContext::GetSerializationContext()->mChannels;
    channels.push_back(7);
    proxy->controlKeyboardRequest("typist", true, 0x61, 0x61);
    // A peer naming a new user in every request.
    for (int i = 0; i < 1000; ++i)
        proxy->controlMouseRequest("viewer " + std::to_string(i), rfbNone, { i, 1 }, 0, "c", "");
    channels.pop_back();
    EXPECT_EQ(proxy->requestingUserChannels(), (std::map<std::string, int> { { "typist", 7 }, { "viewer 999", 7 } }));

    // A user in both roles keeps its channel until it holds neither.
    proxy->controlMouseRequest("typist", rfbButton1MaskDown, { 2, 2 }, 0, "c", "");
    EXPECT_EQ(proxy->requestingUserChannels(), (std::map<std::string, int> { { "typist", -2 } }));
    proxy->resetRequestingMouseUser();
    EXPECT_EQ(proxy->requestingUserChannels(), (std::map<std::string, int> { { "typist", -2 } }));
    proxy->resetRequestingKeyboardUser();
    EXPECT_TRUE(proxy->requestingUserChannels().empty());
    proxy->controlMouseRequest("viewer", rfbNone, { 3, 3 }, 0, "c", "");
    proxy->flushStateRequest("viewer");
    EXPECT_TRUE(proxy->requestingUserChannels().empty());
}

} // namespace input_control_types_test
