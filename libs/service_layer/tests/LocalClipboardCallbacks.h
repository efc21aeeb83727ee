// The local clipboard of this platform never calls its listeners; the clipboard server's tests
// raise its callbacks as a platform implementation would, over its listener set under the set's
// lock. ProbedClipboard is an inert local clipboard the tests make themselves, with its listener
// set and pending count at hand. Header only: the threading tests use it too.
#pragma once

#include "clipboard/ClipboardLCI.h"

#include <functional>
#include <set>
#include <string>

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

class ProbedClipboard : public service::ClipboardLCI {
public:
    void acquireClipboard() override { }
    void releaseClipboard() override { }
    void setClipboardData(service::ClipboardContentList const&) override { }
    void setClipboardRef(service::ClipboardFormatList const&) override { }
    bool isClipboardOwner(unsigned int) const override { return false; }
    void getClipboardFormats(service::ClipboardFormatList&, unsigned int&) override { }
    hx::ErrorID getClipboardData(service::ClipboardRawData&, std::string const&) override { return hx::NoError; }

    std::set<IClipboardEvent*> listeners() { return LocalClipboard::listeners(*this); }
    SmartPtr<hx::threading::CountableEvent> pending() const { return mPendingOperations; }
};

} // namespace clipboard_server_test
