#include "service/ComputerFactory.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/impl/private/ComputerSecrets.h"
#include "mem/Crc.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "process/IPC_ClientService.h"
#include "rpc/ArgCoding.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "str_utils.h"
#include "threading/Post.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace application::service {

namespace {

constexpr int cLastGrowingAttempt = 9;
constexpr int cMostDigits = 5;

// Posted, so that no answer reaches the caller inside its call.
void postLockCodeFailure(std::function<void(hx::ErrorID)> const& onError, hx::ErrorID error)
{
    hx::threading::post2current(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([onError, error] { onError(error); })));
}

} // namespace

SmartPtr<ComputerFactory> ComputerFactory::create(DO_Repository* facade)
{
    return SmartPtr<ComputerFactory>(new ComputerFactory(facade));
}

ComputerFactory::ComputerFactory(DO_Repository* facade)
    : mFacade(facade)
{
    mFacade->onDestroy().connect(this, &ComputerFactory::shutdown);
}

ComputerFactory::~ComputerFactory()
{
    disconnect_all();
}

std::string ComputerFactory::getRootOf(std::string const& name)
{
    return name.substr(0, name.find('#'));
}

bool ComputerFactory::isRootOf(std::string const& root, std::string const& name)
{
    return name.compare(0, root.size(), root) == 0;
}

hx::plumo_rand ComputerFactory::computerSpecificRandGen(std::string const& macAddress, uint32_t attempt)
{
    hx::Crc32 crc;
    crc.crc32_update(macAddress.data(), macAddress.size());
    return hx::plumo_rand::createWithSeed(uint32_t(crc.mValue + attempt));
}

std::string ComputerFactory::suggestName(std::string const& name, int attempt, std::string const& macAddress)
{
    std::string const root = getRootOf(name);
    if (attempt <= 0)
        return root;
    int const digits = attempt < cLastGrowingAttempt ? (attempt + 1) / 2 : cMostDigits;
    hx::plumo_rand generator = computerSpecificRandGen(macAddress, uint32_t(attempt));
    return std::createUniqueNumber(root + "#" + std::string(size_t(digits), '~'), generator);
}

std::string ComputerFactory::derivedLockCode(std::string const& macAddress)
{
    hx::plumo_rand generator = computerSpecificRandGen(macAddress, 0);
    return std::createUID(dm::ComputerRecordCalls::cLockCodePattern, generator);
}

ComputerFactory::LockCodeSource ComputerFactory::defaultLockCodeSource(DO_Repository* facade)
{
    SmartPtr<::service::IPC_ClientService> const ipc
        = facade->serviceRepo() ? facade->serviceRepo()->instance<::service::IPC_ClientService>() : nullptr;
    if (::geteuid() != 0 && ipc && ipc->isConnected(tavolux::STARTED_AS_SERVICE))
        return [ipc](std::string const& name, OnCode const& onCode, DO_Repository::OnError const& onError) {
            ipc->rpc2Service(::service::middleware::Addr(dm::ComputerRecordCalls::cComputerRecord),
                ::service::middleware::encodeArgs(name),
                ::service::middleware::decodeResult<std::string>(
                    [onCode, onError](std::string const& code) {
                        if (dm::ComputerRecordCalls::isLockCode(code))
                            onCode(code);
                        else
                            onError(hx::sl_DataContentError);
                    },
                    onError),
                onError);
        };
    SmartPtr<dm::Configuration> const settings = facade->instance<dm::Configuration>();
    return [settings](std::string const&, OnCode const& onCode, DO_Repository::OnError const& onError) {
        dm::ComputerSecrets secrets(settings);
        std::string code;
        if (hx::ErrorID const error = dm::ComputerRecordCalls::lockCodeOf(secrets.machine(), &code)) {
            postLockCodeFailure(onError, error);
            return;
        }
        onCode(code);
        std::str_wipe(code);
    };
}

void ComputerFactory::createOrFindComputer(DO_Repository::OnFound const& onFound, DO_Repository::OnError const& onError,
    SmartPtr<ComputerFactory> const& self, LockCodeSource const& source)
{
    checkThread("ComputerFactory::createOrFindComputer");
    mOnError = onError;
    mSelf = self;
    mOnFound = onFound;
    SmartPtr<dm::Configuration> const settings = mFacade->instance<dm::Configuration>();
    mName = settings ? settings->getComputerIdentity().name() : std::string();
    if (mName.empty()) {
        SmartPtr<::service::OS_AbstractionService> const os
            = mFacade->serviceRepo() ? mFacade->serviceRepo()->instance<::service::OS_AbstractionService>() : nullptr;
        mName = os ? os->hostName() : std::string();
    }
    LockCodeSource const lockCode = source ? source : defaultLockCodeSource(mFacade);
    lockCode(mName, hx::delegate::bind(this, &ComputerFactory::onLockCode),
        hx::delegate::bind(this, &ComputerFactory::onFailure));
}

void ComputerFactory::onLockCode(std::string const& lockCode)
{
    mLockCode = lockCode;
    findComputer();
}

void ComputerFactory::findComputer()
{
    mTried = mName;
    mFacade->findOnServer(dm::ComputerIdentity(mName), mLockCode,
        hx::delegate::bind(this, &ComputerFactory::onComputerAllocated),
        hx::delegate::bind(this, &ComputerFactory::onFindFailed));
}

void ComputerFactory::onFindFailed(hx::ErrorID error)
{
    if (error != hx::dl_WrongLockCode) {
        onOpenComputerFailed(error);
        return;
    }
    // A record made before the code was secret opens with the derived code; nothing is made with it.
    mFacade->findOnServer(dm::ComputerIdentity(mName), derivedLockCode(macAddress()),
        hx::delegate::bind(this, &ComputerFactory::onComputerAllocated),
        hx::delegate::bind(this, &ComputerFactory::onDerivedFindFailed));
}

void ComputerFactory::onDerivedFindFailed(hx::ErrorID)
{
    onOpenComputerFailed(hx::dl_WrongLockCode);
}

void ComputerFactory::onOpenComputerFailed(hx::ErrorID error)
{
    switch (error) {
    case hx::sl_WrongType:
        // Another writer's entry holds the name; it is left as it is.
        HX_LOG(LogWarning) << "computer name " << mTried << " is held by an entry of another type (" << error
                           << "); trying the next" << std::endl;
        ++mAttempt;
        break;
    case hx::sl_UnknownType:
    case hx::dl_WrongLockCode:
        ++mAttempt;
        break;
    case hx::hx_DoesNotExists:
        break;
    default:
        HX_LOG(LogError) << "stop retryAproveComputerName due to: " << error << std::endl;
        onFailure(error);
        return;
    }
    if (mTries >= cMaxAttempts) {
        HX_LOG(LogError) << "stop retryAproveComputerName after " << mTries << " attempts, the last failed with "
                         << error << std::endl;
        onFailure(error);
        return;
    }
    // The first try goes at once; each later one waits twice as long as the one before.
    uint32_t const wait = mTries == 0 ? 0 : std::min(cMaxBackOffMs, cFirstBackOffMs << std::min(mTries - 1, 16));
    ++mTries;
    if (wait == 0) {
        retryAproveComputerName();
        return;
    }
    // Ending the factory cancels the call, also one already queued.
    mBackOff.start(
        wait, [this] { retryAproveComputerName(); }, "ComputerFactory::retryAproveComputerName");
}

void ComputerFactory::retryAproveComputerName()
{
    if (!mSelf)
        return;
    ServerDO_Repository* const server = mFacade->serverDO_Repo();
    if (!server) {
        onFailure(hx::sl_NotConnectedToServer);
        return;
    }
    mTried = suggestName(mName, mAttempt, macAddress());
    server->create<dm::Computer>(mTried, mLockCode,
        ServerDO_Repository::setUp<dm::Computer>(dm::Computer::NoAutomaticInstall),
        hx::delegate::bind(this, &ComputerFactory::onComputerAllocated),
        hx::delegate::bind(this, &ComputerFactory::onOpenComputerFailed));
}

void ComputerFactory::onComputerAllocated(SmartPtr<dm::DomainObject> const& found)
{
    SmartPtr<dm::Computer> const computer = checkedCast<dm::Computer>(found);
    if (!computer) {
        onOpenComputerFailed(hx::sl_WrongType);
        return;
    }
    configureComputer(computer);
}

void ComputerFactory::configureComputer(SmartPtr<dm::Computer> const& computer)
{
    mComputer = computer;
    if (SmartPtr<dm::Configuration> const settings = mFacade->instance<dm::Configuration>())
        settings->setComputerIdentity(dm::ComputerIdentity(mTried));
    if (SmartPtr<dm::ProductVersion> const version = mFacade->instanceOfProductVersion())
        computer->currentVersion(version->fullVersion().asString());
    notifySuccess();
}

void ComputerFactory::notifySuccess()
{
    DO_Repository::OnFound const onFound = mOnFound;
    SmartPtr<dm::Computer> const computer = mComputer;
    end();
    if (onFound)
        onFound(computer);
}

void ComputerFactory::onFailure(hx::ErrorID error)
{
    hx::merge(&mError, error);
    DO_Repository::OnError const onError = mOnError;
    hx::ErrorID const stored = mError;
    end();
    if (onError)
        onError(stored);
}

std::string ComputerFactory::macAddress() const
{
    SmartPtr<::service::OS_AbstractionService> const os
        = mFacade->serviceRepo() ? mFacade->serviceRepo()->instance<::service::OS_AbstractionService>() : nullptr;
    return os ? os->macAddress() : std::string();
}

void ComputerFactory::shutdown()
{
    end();
}

void ComputerFactory::end()
{
    disconnect_all();
    mBackOff.stop();
    mOnFound = nullptr;
    mOnError = nullptr;
    mComputer = nullptr;
    std::str_wipe(mLockCode);
    // May end this factory: nothing of it is touched after.
    SmartPtr<ComputerFactory> const self = std::move(mSelf);
}

} // namespace application::service
