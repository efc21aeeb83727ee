// Whether a user takes part in a session: one of its customers or its owner, by user identity.
// Empty session or user: false. On the domain model's thread, as the session is.
#pragma once

#include "delegate/SmartPtr.h"

namespace application::dm {
class Session;
class User;
} // namespace application::dm

bool isSessionParticipant(
    SmartPtr<application::dm::Session> const& session, SmartPtr<application::dm::User> const& user);
