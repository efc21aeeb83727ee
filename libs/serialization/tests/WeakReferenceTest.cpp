/*
 * Checks that WeakReferenceData goes through messages under the XML name "WeakReference", both as
 * a filled record and as a null pointer. The first test registers the type in a repository, has an
 * object made by its name, and hands the same repository to the message that reads a written
 * record back. The second reads a null pointer without a repository.
 */
#include "Reflection.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

using sl::presentation::WeakReferenceData;

namespace {

TEST(WeakReferenceRecord, TravelsAsWeakReferenceAndIsMadeByThatName)
{
    sl::TypeInfo const* type = WeakReferenceData::getStaticTypeInfo();
    EXPECT_EQ(type->mXmlName, "WeakReference");
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t(sl::cDataBehaviour));

    SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
    repository->SetType(type);
    SmartPtr<sl::ISerializable> made(repository->ContextAwareCreate("WeakReference"));
    // The repository returns the general ISerializable, so this cast proves that the name led to
    // this very class.
    auto* ref = dynamic_cast<WeakReferenceData*>(made.get());
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->mResourcePath.empty());
    EXPECT_TRUE(ref->mType.empty());

    // Written and read back through a message, the two texts arrive.
    SmartPtr<WeakReferenceData> written(new WeakReferenceData());
    written->mResourcePath = "root/home/counter";
    written->mType = "Counter";
    sl::XmlMessage out;
    sl::RpcProperty<SmartPtr<WeakReferenceData>>::serialize(out, &written);
    sl::XmlMessage in;
    in.Initialize(*out.GetBinaryPackage(), repository);
    // Starts null, so the object checked below was made during the read and not filled in place.
    SmartPtr<WeakReferenceData> read;
    sl::RpcProperty<SmartPtr<WeakReferenceData>>::deserialize(&read, in);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read->mResourcePath, "root/home/counter");
    EXPECT_EQ(read->mType, "Counter");
}

TEST(WeakReferenceRecord, NoReferenceIsWrittenAsTheNullObject)
{
    SmartPtr<WeakReferenceData> none;
    sl::XmlMessage out;
    sl::RpcProperty<SmartPtr<WeakReferenceData>>::serialize(out, &none);
    std::string text;
    out.GetBinaryPackage()->mXmlPart.peek(text);
    // There is no object to ask for its type, yet the name is written all the same.
    EXPECT_NE(text.find("type=\"WeakReference\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"NULL\""), std::string::npos) << text;
    sl::XmlMessage in;
    in.Initialize(*out.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
    // Starts with an object, so the read has to replace it by null; a read that did nothing would
    // fail the check.
    SmartPtr<WeakReferenceData> read(new WeakReferenceData());
    sl::RpcProperty<SmartPtr<WeakReferenceData>>::deserialize(&read, in);
    EXPECT_TRUE(read.isNull());
}

} // namespace
