#include "presentation/RPC_Server.h"

#include "FullLog.h"
#include "Reflection.h"
#include "delegate/Task.h"
#include "presentation/ArgCoder.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/NameResolution.h"
#include "presentation/SerializationContext.h"
#include "presentation/XmlMessage.h"
#include "threading/ThreadObj.h"

#include <functional>

namespace sl {

namespace {

// The package's channel on the thread's channel stack for a scope.
class SourceChannel {
public:
    explicit SourceChannel(int32_t channel)
        : mContext(SerializationContext::GetSerializationContext())
    {
        mContext->mChannels.push_back(channel);
    }
    SourceChannel(SourceChannel const&) = delete;
    SourceChannel& operator=(SourceChannel const&) = delete;
    ~SourceChannel() { mContext->mChannels.pop_back(); }

private:
    SerializationContext* mContext;
};

} // namespace

void RPC_Server::onWriteEvent(SmartPtr<SerialScatterGather>& package)
{
    dispatchFrom(package, ResumePoint());
}

void RPC_Server::dispatchFrom(SmartPtr<SerialScatterGather>& package, ResumePoint const& from)
{
    AccessRpcServerContext access(this);
    if (!access || !package)
        return;
    RPC_ServerContext server(mSelf, true);
    SourceChannel channel(package->mSourceChannel);
    DeserializingMessageContext reading(package, mTypeRepository);
    XmlMessage& message = *reading.mMessage;
    ResumePoint here;
    // The commands before `from` ran already: passed over unread, their bytes with them.
    for (; here.mCommand < from.mCommand && message.HasUnparsedCommands(); ++here.mCommand)
        sl::Message::ReadCommand skipped(message);
    if (from.mCommand > 0)
        message.SkipBinary(from.mUnreadBinary);
    for (; message.HasUnparsedCommands(); ++here.mCommand) {
        here.mUnreadBinary = message.GetUnreadBinarySize();
        sl::Message::ReadCommand command(message);
        if (!command.mIsValid)
            continue;
        std::string const path = AddressLabel::CutPrefixPathSegment(getNetworkAddress(), command.mObjectPath);
        if (!AddressLabel::IsValidPath(command.mObjectPath)) {
            // Paths from a peer are checked before any look-up.
            ++mStatistics.mFailedCommands;
            reportInvokeError(path, command.mMethodName, hx::sl_UnknownObject);
        } else if (command.mIsStatic) {
            dispatchStaticCommand(message, command, path);
        } else if (!dispatchCommand(package, message, command, path, here)) {
            break;
        }
        // A command that failed, or read less than it carries, must not leave its bytes to the next.
        message.DropCommandBinary(command, here.mUnreadBinary);
    }
}

void RPC_Server::dispatchStaticCommand(
    sl::Message& message, sl::Message::ReadCommand const& command, std::string const& path)
{
    TypeInfo const* type = mTypeRepository->GetType(path);
    if (!type) {
        std::string location;
        std::string name;
        AddressLabel::SplitPath(location, name, command.mObjectPath);
        type = mTypeRepository->GetType(name);
    }
    MethodInfo const* method = type ? type->GetMethod(command.mMethodName) : nullptr;
    if (method && !(method->mSignature && method->mSignature->mIsStatic)) {
        // A peer may name any of the type's methods; a member method has no object to run on here.
        reflection::logWrongTarget(method->mName);
    } else if (method) {
        method->Invoke(nullptr, message);
    } else {
        HX_LOG(LogError) << "could not find entry point for: " << command.mObjectPath << "::" << command.mMethodName
                         << std::endl;
        if (SmartPtr<NameResolution> names = getNameResolution())
            names->HandleMissingType(command.mObjectPath, command.mMethodName);
    }
}

bool RPC_Server::dispatchCommand(SmartPtr<SerialScatterGather>& package, sl::Message& message,
    sl::Message::ReadCommand& command, std::string const& path, ResumePoint const& here)
{
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    if (!repository)
        return false;
    hx::smart_ptr::HoldAlive hold;
    IExternizable* object = repository->getIExternizableInstance(hold, path);
    if (!object)
        object = repository->getIExternizableInstance(hold, AddressLabel::CutPrefixPathSegment(command.mObjectPath));
    uint64_t const size = uint64_t(package->mXmlPart.size()) + uint64_t(package->size());
    if (!object) {
        ++mStatistics.mFailedCommands;
        if (command.mMethodName != "Ping") {
            if (SmartPtr<NameResolution> names = getNameResolution())
                names->HandleMissingObject(path, command.mMethodName);
        }
        return true;
    }
    if (command.mMethodName == "Ping") {
        ++mStatistics.mExecutedCommands;
        mStatistics.mBytesReceived += size;
        return true;
    }
    SerializationContext::MethodResult result = object->localInvoke(command.mMethodName, message);
    if (result.mResult == hx::NoError) {
        ++mStatistics.mExecutedCommands;
        mStatistics.mBytesReceived += size;
        return true;
    }
    if (result.mResult == hx::hx_AsyncExec && result.mThread) {
        SmartPtr<RPC_Server> self(this);
        SmartPtr<SerialScatterGather> again = package;
        std::function<void()> run = [self, again, here]() mutable { self->dispatchFrom(again, here); };
        result.mThread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
        // This command and the ones after it run there; those before it ran here and must not again.
        return false;
    }
    ++mStatistics.mFailedCommands;
    if (result.mResult == hx::hx_AccessDenied)
        ++mStatistics.mRefusedCommands;
    reportInvokeError(path, command.mMethodName, hx::ErrorID(result.mResult));
    return true;
}

void RPC_Server::reportInvokeError(std::string const& path, std::string const& method, hx::ErrorID error)
{
    if (SmartPtr<NameResolution> names = getNameResolution())
        names->HandleMethodInvokeError(path, method, error);
}

} // namespace sl
