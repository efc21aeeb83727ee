// Remote-callable methods: sl::MethodInfo (name, address modifier, signature, the member function
// that names it, transport properties), sl::SignatureInfo (result and argument types, which write
// and read an argument list through a message in order), sl::ArgContainer (the argument list as
// addresses), and sl::ArgDecoder (the JSON-RPC layer's decoder of a result text).
// Signatures and method records are made once under the type lock and owned by process-wide sets
// until process exit; afterwards they keep no state and may be used on any thread at once.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/FuncKey.h"
#include "presentation/Serial.h"
#include "presentation/TransportProperties.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sl {

class IExternizable;
class Message;

struct ArgContainer {
    static constexpr uint32_t cMaxArguments = 10;
    void* mArgs[cMaxArguments] = {};
    uint32_t mCount = 0;
};

class SignatureInfo {
public:
    // Writes or reads the container's arguments in order with the argument types' functions.
    void serializeArgs(Message& message, ArgContainer const& args) const;
    void DeserializeArgs(Message& message, ArgContainer const& args) const;

    TypeInfo const* mResult = nullptr;
    std::vector<TypeInfo const*> mArguments;
    bool mIsCreate = false;
    bool mIsStatic = false;
};

extern SortedTypeAssets<SignatureInfo> gAllocatedSignatureInfos;

class MethodInfo {
public:
    // A name with a class prefix ("Class::name") keeps its last component.
    MethodInfo(char const* name, int modifier, SignatureInfo const* signature, FuncKey const& function,
        PriorityLevel priority);
    MethodInfo(MethodInfo const&) = delete;
    MethodInfo& operator=(MethodInfo const&) = delete;
    virtual ~MethodInfo();

    // Reads the arguments from the message and calls the method on the object.
    virtual void Invoke(IExternizable* object, Message& message) const = 0;
    virtual void rawInvoke(IExternizable* object, ArgContainer const& args) const = 0;

    // Comments are not kept.
    void AddComment(char const*) { }

    // The signature in the slot; made from types[0] (result) and types[1..count-1] (arguments).
    static SignatureInfo const* GetSignature(
        std::atomic<SignatureInfo const*>& slot, TypeInfo const* const* types, unsigned count, bool isStatic);

    std::string mName;
    SignatureInfo const* mSignature;
    FuncKey mFuncAddress;
    int32_t mAttributes;
    SmartPtr<TransportProperties> mTransportProperties;
};

class ArgDecoder {
public:
    virtual ~ArgDecoder() = default;
    virtual void invoke(std::string const& text);
    virtual void invoke(std::string const& text, std::function<void(std::string const&)> const& onSuccess,
        std::function<void(hx::ErrorID)> const& onError);

    // Call the decoder and contain whatever it throws (logged, not passed on).
    static void decodeAndInvokeOnRpcSuccess(std::string const& text, ArgDecoder& decoder);
    static void decodeAndInvokeOnRpc(std::string const& text, std::function<void(std::string const&)> const& onSuccess,
        std::function<void(hx::ErrorID)> const& onError, ArgDecoder& decoder);
};

} // namespace sl
