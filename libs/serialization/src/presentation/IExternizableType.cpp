#include "Reflection.h"
#include "presentation/IExternizableDecl.h"

namespace sl {

namespace {

// "Copy" carries a home's whole state to a new subscriber: the replica reads it into itself (or
// takes a reference to itself as "you have it already") instead of making a new object.
class CopyRpcCall : public MethodInfo {
public:
    CopyRpcCall()
        : MethodInfo("Copy", REPLY_CHANNEL, signature(), FuncKey::of(&IExternizable::Copy), PRIORITY_LEVEL_0)
    {
    }

    void Invoke(IExternizable* object, Message& message) const override { object->receiveCopy(message); }

    void rawInvoke(IExternizable* object, ArgContainer const& args) const override
    {
        if (object && args.mCount == 1 && args.mArgs[0])
            object->Copy(*static_cast<IExternizable const*>(args.mArgs[0]));
    }

private:
    static SignatureInfo const* signature()
    {
        static std::atomic<SignatureInfo const*> slot { nullptr };
        TypeInfo const* const types[]
            = { RpcProperty<void>::getStaticTypeInfo(), RpcProperty<IExternizable>::getStaticTypeInfo() };
        return GetSignature(slot, types, 2, false);
    }
};

} // namespace

void IExternizable::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_PROPERTY(type, IExternizable, mInstanceName);
    type->AddMethod(new CopyRpcCall());
    SL_METHOD(type, IExternizable, SubscribeRequest, HOME_CHANNEL);
    SL_METHOD(type, IExternizable, UpdateSubscribeStateRequest, HOME_CHANNEL);
    SL_METHOD(type, IExternizable, OnSubscribeResponse, REPLY_CHANNEL);
    SL_METHOD(type, IExternizable, UnsubscribeRequest, HOME_CHANNEL);
    SL_METHOD(type, IExternizable, OnUnsubscribeEvent, ALL_SUBSCRIBERS);
}

} // namespace sl
