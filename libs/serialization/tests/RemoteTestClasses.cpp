#include "RemoteTestClasses.h"

#include "presentation/Message.h"
#include "presentation/RPC_Server.h"

namespace test_classes {

void Box::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER | sl::IS_CLIENT);
    SL_PROPERTY(type, Box, mValue);
}

void Box::serialize(sl::Message& message) const
{
    if (mNestSender && mNestBox)
        mNestSender->remoteInvoke(sl::AddressLabel(mNestDestination), &Calc::Report, mNestBox);
    for (int i = 1; mNestSender && i <= mNestCount; ++i)
        mNestSender->remoteInvoke(sl::AddressLabel(mNestDestination), &Calc::OnAnswer, i);
    sl::IExternizable::serialize(message);
}

void Calc::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER | sl::IS_CLIENT);
    SL_METHOD(type, Calc, Ask, sl::ALL_CHANNELS);
    SL_METHOD(type, Calc, OnAnswer, sl::REPLY_CHANNEL);
    SL_METHOD(type, Calc, Fast, sl::ALL_CHANNELS | sl::ANY_THREAD);
    SL_METHOD(type, Calc, Take, sl::ALL_CHANNELS);
    SL_METHOD(type, Calc, Report, sl::REPLY_CHANNEL);
    SL_METHOD(type, Calc, Hidden, sl::PRIVATE);
    SL_METHOD(type, Calc, Notify, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, Calc, Burst, sl::ALL_CHANNELS);
    SL_METHOD(type, Calc, SendBox, sl::ALL_CHANNELS);
}

void Calc::Ask(int value)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mThreads.push_back(pthread_self());
    }
    remoteInvoke(sl::AddressLabel(), &Calc::OnAnswer, isCurrentThread() ? 2 * value : cWrongThread);
}

void Calc::OnAnswer(int value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAnswers.push_back(value);
}

void Calc::Fast(int value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mThreads.push_back(pthread_self());
    mAnswers.push_back(value);
}

void Calc::Take(SmartPtr<Box> box)
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mTaken;
    mAnswers.push_back(box ? box->mValue : 0);
}

void Calc::Report(SmartPtr<Box> box)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAnswers.push_back(box ? cReportMarker : 0);
}

void Calc::Hidden()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mTaken;
}

void Calc::Notify(int value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAnswers.push_back(value);
}

void Calc::Burst(int count)
{
    SmartPtr<Box> box(new Box());
    box->mNestSender = this;
    box->mNestCount = count;
    remoteInvoke(sl::AddressLabel(), &Calc::Report, box);
}

void Calc::SendBox(std::string name, int value)
{
    SmartPtr<Box> box(new Box());
    box->setUrpPath(name);
    box->mValue = value;
    remoteInvoke(sl::AddressLabel(), &Calc::Take, box);
}

std::vector<int> Calc::answers() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAnswers;
}

std::vector<pthread_t> Calc::threads() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mThreads;
}

} // namespace test_classes

namespace test_classes {

void CounterRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_PROPERTY(type, CounterRMI, mValue);
    SL_METHOD(type, CounterRMI, SetValue, sl::ALL_SUBSCRIBERS);
}

void CounterProxy::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_PROXY);
}

void CounterClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

void CounterRMI::change(int value)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mValue = value;
    }
    remoteInvoke(sl::AddressLabel(), &CounterRMI::SetValue, value);
}

void CounterRMI::SetValue(int value)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mValue = value;
        mSeen.push_back(value);
    }
    if (getWorkBehaviour() & sl::IS_PROXY)
        remoteInvoke(sl::AddressLabel(), &CounterRMI::SetValue, value);
}

int CounterRMI::value() const
{
    hx::threading::ScopedReadLock lock(this);
    return mValue;
}

std::vector<int> CounterRMI::seen() const
{
    hx::threading::ScopedReadLock lock(this);
    return mSeen;
}

bool inMatrixRow(sl::IExternizable const& object, int channel, int row)
{
    auto const& matrix = object.mSubscribtionMatrix;
    hx::threading::ScopedLock lock(matrix);
    return channel >= 0 && channel < matrix.size().x && row < matrix.size().y
        && matrix.get(unsigned(channel), unsigned(row));
}

int CounterRMI::callSubscribeRequestOverRpcServer(sl::LifeCycleCfg const& settings)
{
    int const upstream = mUpstream.load();
    if (upstream < 0)
        return sl::IExternizable::callSubscribeRequestOverRpcServer(settings);
    SmartPtr<sl::RPC_Server> server = getRpcServer();
    if (!server || !server->isConnected(upstream))
        return -2;
    callSubscribeRequest(sl::AddressLabel(upstream), hasOrIsClientRootSubscriber());
    return upstream;
}

} // namespace test_classes
