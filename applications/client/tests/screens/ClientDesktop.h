// The one desktop the client's screen tests of a process share (main.cpp).
#pragma once

#include "hx_test/UiSession.h"

namespace client::test {

hx::test::UiSession& desktop();

} // namespace client::test
