// Included by the views' test binaries (through SettingsModel.h): their avatars and company logos are
// asked of a port on this machine that refuses at once. A look-up of the service's real host would
// reach the outside network, and a resolver thread still busy at the process's end leaves its
// buffers to the leak check. A test that serves avatars itself sets its own host and puts this back.
#pragma once

#include "presentation/UI/Label_w_Gravatar.h"

#include <gtest/gtest.h>

namespace hx::test {

class AvatarHostAside : public ::testing::Environment {
public:
    void SetUp() override { Label_w_Gravatar::setAvatarServiceHost(QStringLiteral("127.0.0.1:9")); }
};

inline ::testing::Environment* const gAvatarHostAside = ::testing::AddGlobalTestEnvironment(new AvatarHostAside);

} // namespace hx::test
