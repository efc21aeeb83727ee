/*
 * Tests a settings object that adds just a counting slot. One test reads type, version and
 * behaviour and sees the object become active in onCreationDone(); the other connects the slot to
 * a signal and sees onShutdownBegin() drop that connection.
 */
#include "LocalSettings.h"

#include "domainmodel/Configuration.h"

#include "delegate/Signal.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The shared test settings, all at their defaults: the base's own behaviour is under test.
class DefaultsConfiguration : public application::test::LocalSettings {
public:
    void onSettingsSignal() { ++signalled; }
    int signalled = 0;
};

TEST(Configuration, IsALocalObjectOfItsOwnTypeAndVersion)
{
    SmartPtr<DefaultsConfiguration> settings(new DefaultsConfiguration);
    EXPECT_EQ(settings->getType(), "Configuration");
    EXPECT_EQ(application::dm::Configuration::type(), "Configuration");
    EXPECT_EQ(std::as_const(*settings).getVersion(), "1.0");
    EXPECT_EQ(settings->getBehaviour(), application::dm::DomainObjectBehaviour::LocalObject);
    settings->onCreationDone();
    EXPECT_TRUE(settings->isActive());
}

TEST(Configuration, ShutdownCutsItsConnectionsBeforeTheObjectGoesInactive)
{
    SmartPtr<DefaultsConfiguration> settings(new DefaultsConfiguration);
    hx::delegate::signal0<void> changed;
    changed.connect(settings.get(), &DefaultsConfiguration::onSettingsSignal);
    settings->onCreationDone();
    changed();
    EXPECT_EQ(settings->signalled, 1);

    settings->onShutdownBegin();
    EXPECT_TRUE(settings->isShutdownBegun());
    EXPECT_FALSE(settings->isActive());
    EXPECT_EQ(settings->hasConnectedSlots(), 0u);
    // The signal outlives the connection: emitted again after shutdown it must reach nobody, so
    // the count stays at 1 instead of going to 2.
    changed();
    EXPECT_EQ(settings->signalled, 1);
}

} // namespace
