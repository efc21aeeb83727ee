// The local clipboard of this platform never calls its listeners; the clipboard server's tests
// raise its callbacks as a platform implementation would, over its listener set under the set's
// lock. Header only: the threading tests use it too.
#pragma once

#include "clipboard/ClipboardLCI.h"

#include <functional>
#include <set>

namespace clipboard_server_test {

class LocalClipboard : public service::ClipboardLCI {
public:
    static std::set<IClipboardEvent*> listeners(ClipboardLCI& lci)
    {
        auto& set = lci.*(&LocalClipboard::mListeners);
        hx::threading::ScopedLock lock(set);
        return set;
    }
    static void raise(ClipboardLCI& lci, std::function<void(IClipboardEvent&)> const& callback)
    {
        auto& set = lci.*(&LocalClipboard::mListeners);
        hx::threading::ScopedLock lock(set);
        for (IClipboardEvent* listener : std::set<IClipboardEvent*>(set))
            callback(*listener);
    }
};

} // namespace clipboard_server_test
