/*
 * Moves argument lists through messages, builds the signature and method records that describe
 * them, and runs result decoders so that their exceptions stop here. A signature holds the
 * argument types in order, and their functions do the actual writing and reading.
 */
#include "presentation/ArgCoder.h"

#include "FullLog.h"
#include "presentation/LogText.h"
#include "presentation/TypeCreation.h"

namespace sl {

SortedTypeAssets<SignatureInfo> gAllocatedSignatureInfos;

// Stops at the shorter of the two lists and writes no count, so the reader needs the same
// signature and the same number of arguments.
void SignatureInfo::serializeArgs(Message& message, ArgContainer const& args) const
{
    for (uint32_t i = 0; i < args.mCount && i < mArguments.size(); ++i)
        mArguments[i]->mSerialize(message, args.mArgs[i]);
}

void SignatureInfo::DeserializeArgs(Message& message, ArgContainer const& args) const
{
    // Each address must already point to an object of the matching type, which is filled in place.
    for (uint32_t i = 0; i < args.mCount && i < mArguments.size(); ++i)
        mArguments[i]->mDeserialize(args.mArgs[i], message);
}

namespace {

std::string lastComponent(char const* name)
{
    // A null name becomes an empty one, and "Class::name" is cut after its last colon to "name".
    std::string text = name ? name : "";
    size_t colon = text.rfind(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

} // namespace

MethodInfo::MethodInfo(
    char const* name, int modifier, SignatureInfo const* signature, FuncKey const& function, PriorityLevel priority)
    : mName(lastComponent(name))
    , mSignature(signature)
    , mFuncAddress(function)
    , mAttributes(modifier)
    , mTransportProperties(new TransportProperties(priority))
{
    gAllocatedMethods.insert(this);
}

MethodInfo::~MethodInfo() = default;

SignatureInfo const* MethodInfo::GetSignature(
    std::atomic<SignatureInfo const*>& slot, TypeInfo const* const* types, unsigned count, bool isStatic)
{
    return createTypeRecord(slot, [&]() -> SignatureInfo const* {
        auto* signature = new SignatureInfo;
        signature->mResult = count > 0 ? types[0] : nullptr;
        // With count 3 the arguments are types[1] and types[2]; with count 0 the range would end
        // before it starts.
        if (count > 1)
            signature->mArguments.assign(types + 1, types + count);
        signature->mIsStatic = isStatic;
        gAllocatedSignatureInfos.insert(signature);
        return signature;
    });
}

// Both default forms do nothing, so a decoder overrides just the one it needs.
void ArgDecoder::invoke(std::string const&)
{
}

void ArgDecoder::invoke(
    std::string const&, std::function<void(std::string const&)> const&, std::function<void(hx::ErrorID)> const&)
{
}

void ArgDecoder::decodeAndInvokeOnRpcSuccess(std::string const& text, ArgDecoder& decoder)
{
    try {
        decoder.invoke(text);
    } catch (...) {
        HX_LOG(LogError) << "could not decode '" << textForLog(text) << "'" << std::endl;
    }
}

void ArgDecoder::decodeAndInvokeOnRpc(std::string const& text, std::function<void(std::string const&)> const& onSuccess,
    std::function<void(hx::ErrorID)> const& onError, ArgDecoder& decoder)
{
    // Exceptions from callbacks that the decoder runs are caught here as well.
    try {
        decoder.invoke(text, onSuccess, onError);
    } catch (...) {
        HX_LOG(LogError) << "could not decode '" << textForLog(text) << "'" << std::endl;
    }
}

} // namespace sl
