#include "PersistableTestClasses.h"
#include "RemoteTestClasses.h"

#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using sl::SerializableMethodInfo;
using sl::SerializablePropertyInfo;
using sl::SerializableSignatureInfo;
using sl::SerializableTypeInfo;
using test_classes::Box;
using test_classes::Calc;

namespace {

std::vector<std::string> xmlNames(std::vector<SmartPtr<SerializableTypeInfo>> const& records)
{
    std::vector<std::string> names;
    for (auto const& record : records)
        names.push_back(record ? record->mXmlName : "(none)");
    return names;
}

} // namespace

TEST(IntrospectionRecords, OneRecordPerDescriptionFromAnyThread)
{
    sl::TypeInfo const* type = Calc::getStaticTypeInfo();
    SmartPtr<SerializableTypeInfo> here = SerializableTypeInfo::Create(type);
    SmartPtr<SerializableTypeInfo> there;
    std::thread other([&] { there = SerializableTypeInfo::Create(type); });
    other.join();
    EXPECT_EQ(here.get(), there.get());
    EXPECT_EQ(here->mXmlName, "Calc");
    EXPECT_EQ(here->mCppName, "test_classes::Calc");
    EXPECT_EQ(here->mAnnotations, type->mAnnotations);
    EXPECT_EQ(here->mTypeTraits, type->mTypeTraits);

    sl::MethodInfo const* ask = type->GetMethod("Ask");
    EXPECT_EQ(SerializableMethodInfo::Create(ask).get(), SerializableMethodInfo::Create(ask).get());
}

TEST(IntrospectionRecords, ATypeRecordLeadsThroughItsBaseClassesNeverToItself)
{
    SmartPtr<SerializableTypeInfo> record = SerializableTypeInfo::Create(test_classes::Keeper::getStaticTypeInfo());
    std::vector<std::string> chain;
    for (SerializableTypeInfo const* at = record.get(); at; at = at->mBaseClass.get()) {
        ASSERT_LT(chain.size(), 8u);
        chain.push_back(at->mXmlName);
        EXPECT_NE(at->mBaseClass.get(), at);
    }
    EXPECT_EQ(chain, (std::vector<std::string> { "Keeper", "IPersistable", "IExternizable" }));
    // The base's record is the one every other user of that description gets.
    EXPECT_EQ(record->mBaseClass.get(), SerializableTypeInfo::Create(sl::IPersistable::getStaticTypeInfo()).get());
}

TEST(IntrospectionRecords, MethodRecordsCarryTheirSignatureInArgumentOrder)
{
    sl::TypeInfo const* type = Calc::getStaticTypeInfo();
    struct Case {
        char const* method;
        int32_t attributes;
        std::vector<std::string> arguments;
    };
    for (Case const& c : {
             Case { "Hidden", sl::PRIVATE, {} },
             Case { "Ask", sl::ALL_CHANNELS, { "xs:int" } },
             Case { "SendBox", sl::ALL_CHANNELS, { "xs:string", "xs:int" } },
             Case { "Take", sl::ALL_CHANNELS, { "Box" } },
         }) {
        SmartPtr<SerializableMethodInfo> method = SerializableMethodInfo::Create(type->GetMethod(c.method));
        EXPECT_EQ(method->mFuncName, c.method);
        EXPECT_EQ(method->mAttributes, c.attributes) << c.method;
        ASSERT_TRUE(method->mSignature) << c.method;
        EXPECT_EQ(method->mSignature->mResult->mXmlName, "xs:void");
        EXPECT_EQ(xmlNames(method->mSignature->mArguments), c.arguments) << c.method;
        EXPECT_FALSE(method->mSignature->mIsStatic);
    }
}

TEST(IntrospectionRecords, PropertyRecordsNameTheirType)
{
    sl::PropertyInfo const* value = Box::getStaticTypeInfo()->mProperties.at(0);
    SmartPtr<SerializablePropertyInfo> record = SerializablePropertyInfo::Create(value);
    EXPECT_EQ(record->mName, "mValue");
    EXPECT_EQ(record->mType->mXmlName, "xs:int");
    EXPECT_EQ(record->mComment, "");
}

TEST(IntrospectionRecords, AnObjectKeepsTheNameItHadAndItsRecordGoesWithIt)
{
    size_t const before = SerializablePropertyInfo::knownObjects();
    SmartPtr<Box> first(new Box("first"));
    SmartPtr<Box> second(new Box("second"));
    SmartPtr<SerializablePropertyInfo> record = SerializablePropertyInfo::Create(first.get());
    EXPECT_EQ(record->mName, "first");
    EXPECT_EQ(record->mComment, "this is a root instance.");
    first->setUrpPath("renamed");
    EXPECT_EQ(SerializablePropertyInfo::Create(first.get()).get(), record.get());
    EXPECT_EQ(record->mName, "first");
    // Two objects of one type share the type's record.
    EXPECT_EQ(SerializablePropertyInfo::Create(second.get())->mType.get(), record->mType.get());
    EXPECT_EQ(SerializablePropertyInfo::knownObjects(), before + 2);

    // Once an object is gone its record is too: objects made later, wherever they are placed in
    // memory, get records of their own.
    first = SmartPtr<Box>();
    EXPECT_EQ(SerializablePropertyInfo::knownObjects(), before + 1);
    for (int i = 0; i < 20; ++i) {
        SmartPtr<Box> later(new Box("later" + std::to_string(i)));
        EXPECT_EQ(SerializablePropertyInfo::Create(later.get())->mName, "later" + std::to_string(i));
    }
    second = SmartPtr<Box>();
    EXPECT_EQ(SerializablePropertyInfo::knownObjects(), before);
}

TEST(IntrospectionRecords, NoDescriptionGivesRecordsAtTheirDefaults)
{
    SmartPtr<SerializableTypeInfo> type = SerializableTypeInfo::Create(nullptr);
    EXPECT_EQ(type.get(), SerializableTypeInfo::Create(nullptr).get());
    EXPECT_EQ(type->mXmlName, "");
    EXPECT_FALSE(type->mBaseClass);
    EXPECT_TRUE(type->mAnnotations.empty());
    EXPECT_EQ(type->mTypeTraits, 0u);
    SmartPtr<SerializableSignatureInfo> signature = SerializableSignatureInfo::Create(nullptr);
    EXPECT_FALSE(signature->mResult);
    EXPECT_TRUE(signature->mArguments.empty());
    EXPECT_FALSE(signature->mIsCreate);
    SmartPtr<SerializablePropertyInfo> property
        = SerializablePropertyInfo::Create(static_cast<sl::PropertyInfo*>(nullptr));
    EXPECT_FALSE(property->mType);
    EXPECT_EQ(property->mName, "");
}

TEST(IntrospectionRecords, AMethodRecordTravelsWithItsNestedRecords)
{
    SmartPtr<SerializableMethodInfo> sent
        = SerializableMethodInfo::Create(Calc::getStaticTypeInfo()->GetMethod("SendBox"));
    sl::XmlMessage message;
    sl::RpcProperty<SmartPtr<SerializableMethodInfo>>::serialize(message, &sent);

    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType({ SerializableMethodInfo::getStaticTypeInfo(), SerializableSignatureInfo::getStaticTypeInfo(),
        SerializableTypeInfo::getStaticTypeInfo() });
    sl::XmlMessage reader;
    reader.Initialize(*message.GetBinaryPackage(), types);
    SmartPtr<SerializableMethodInfo> read;
    sl::RpcProperty<SmartPtr<SerializableMethodInfo>>::deserialize(&read, reader);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    ASSERT_TRUE(read);
    EXPECT_NE(read.get(), sent.get());
    EXPECT_EQ(read->mFuncName, "SendBox");
    EXPECT_EQ(read->mAttributes, sent->mAttributes);
    ASSERT_TRUE(read->mSignature);
    EXPECT_EQ(read->mSignature->mResult->mXmlName, "xs:void");
    EXPECT_EQ(xmlNames(read->mSignature->mArguments), (std::vector<std::string> { "xs:string", "xs:int" }));
    EXPECT_EQ(read->mSignature->mArguments[0]->mCppName, "std::string");
}
