/*
 * Implements the counting and recording of Keeper and swaps the process-wide desktop getter for
 * one that returns the fake, putting the previous getter back when the scope ends.
 */
#include "PersistableTestClasses.h"

namespace test_classes {

FakeDesktop& ScopedFakeDesktop::desktop()
{
    static FakeDesktop* const fake = new FakeDesktop();
    return *fake;
}

void Keeper::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER | sl::IS_CLIENT);
}

SmartPtr<sl::ObjectCfg> Keeper::getConfiguration() const
{
    SmartPtr<sl::ObjectCfg> record(new sl::ObjectCfg());
    record->leach(*this);
    return record;
}

hx::ErrorID Keeper::publishWeakReference()
{
    // Counted before the answer is given, so failed attempts count as well.
    ++mPublished;
    return mPublishAnswer;
}

void Keeper::onCfgPersistenceResponse(
    bool persistence, std::string const& urpName, std::vector<std::string> const& keys)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mResponses.push_back({ persistence, urpName, keys });
}

std::vector<Keeper::Response> Keeper::responses() const
{
    // Answers may arrive on another thread while a test polls, so the caller gets a copy made
    // under the lock.
    std::lock_guard<std::mutex> lock(mMutex);
    return mResponses;
}

ScopedFakeDesktop::ScopedFakeDesktop()
    : mPrevious(hx::threading::InteractiveDesktopLCI::gGetSingletonFoo)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer.
    hx::threading::InteractiveDesktopLCI::gGetSingletonFoo
        = [](pthread_t) -> hx::threading::InteractiveDesktopLCI* { return &desktop(); };
}

ScopedFakeDesktop::~ScopedFakeDesktop()
{
    hx::threading::InteractiveDesktopLCI::gGetSingletonFoo = mPrevious;
}

} // namespace test_classes
