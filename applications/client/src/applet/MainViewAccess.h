// How the application states reach the client's main window, which the user-interface root owns:
// the getter returns the current window (empty before the first one exists), the creator replaces
// it by a new one, the destroyer drops it (it goes once no state holds it any more). The root hands
// them to the states it makes; calling an empty one throws std::bad_function_call. Main thread
// only.
#pragma once

#include <functional>
#include <memory>

class MainView;

using MainViewGetter = std::function<std::shared_ptr<MainView>()>;
using MainViewCreator = std::function<void()>;
using MainViewDestroyer = std::function<void()>;
