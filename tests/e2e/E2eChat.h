// What the chat step of the customer flow reads beside AT-SPI: the request's chat as the stand-in
// stores it, and pictures of one item of the screen (the chat tab with its unread badge), compared
// with each other or with a golden picture someone looked at. Used on the test's thread.
#pragma once

#include "hx_test/UiSession.h"

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The identity of the chat that the request `key` ("Inquiry~...") names in its stand-in entry;
// empty when it names none.
std::string requestChatOf(std::string const& rpc, std::string const& key);

// The screen's part under `item` into `png` as it is now; false when a tool failed.
bool shootItem(
    hx::test::UiSession const& desktop, hx::test::AccessibleItem const& item, std::filesystem::path const& png);
// The same once two pictures 150 ms apart are equal; false when a
// tool failed or it did not settle within ten seconds.
bool settledItemShot(
    hx::test::UiSession const& desktop, hx::test::AccessibleItem const& item, std::filesystem::path const& png);

// xdotool's steps that move the pointer to the item's centre.
std::vector<std::string> pointerTo(hx::test::AccessibleItem const& item);

// tests/e2e/golden/<name>.png; HX_UPDATE_GOLDENS=1 copies `png` there first.
std::filesystem::path goldenOf(std::string const& name, std::filesystem::path const& png);

} // namespace e2e
