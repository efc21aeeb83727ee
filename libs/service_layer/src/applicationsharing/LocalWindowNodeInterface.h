// The vocabulary every window node of a shared desktop shares, whatever layers its type store
// stacks: the show state of a window with its names, and LocalWindowNodeInterface, the local face
// of a node and the base of the replicated node layer.
//
// The nodes here are replicas of a sharing peer's windows and nothing captures locally, so the
// capture hooks and the system window accessors keep the neutral answers given here. The
// interface holds no state; a node's data and its lock (the reader-writer base of the remote
// object) live in the layers above.
#pragma once

#include "EnumNames.h"
#include "delegate/SmartPtr.h"
#include "presentation/IExternizableDecl.h"

#include <cstdint>
#include <iosfwd>

namespace hx {
class ColorFilter;
} // namespace hx

namespace service {

class TopLevelWindowInfo;
class WindowContentRMI;

// How the painting layer shows a node; a new node starts HIDDEN. There is no value 3.
enum SHOW_STATE : int32_t {
    // Not set yet; painted as SHOW_SHAPE.
    NOT_INITIALIZED = 0,
    // The content is painted; a node without content fills its shape.
    SHOW_CONTENT = 1,
    // The window region is filled with the node's fill colour.
    SHOW_SHAPE = 2,
    // Neither the node nor its subtree is painted.
    HIDDEN = 4,
};

extern hx::EnumNameMap const SHOW_STATE2String;

std::ostream& operator<<(std::ostream& out, SHOW_STATE state);
// One word, exactly as written; an unknown word sets the fail flag and leaves the state alone.
std::istream& operator>>(std::istream& in, SHOW_STATE& state);

class LocalWindowNodeInterface : public sl::IExternizable {
public:
    using sl::IExternizable::IExternizable;

    // False: comparing a node with a content never matches.
    virtual bool equals(WindowContentRMI const&) const { return false; }
    // No system window stands behind a replica.
    virtual TopLevelWindowInfo* CapGetWindowInfoPtr() const { return nullptr; }
    virtual SmartPtr<TopLevelWindowInfo> GetTopLevelWindowInfo() const { return {}; }
    // Capture hooks: nothing captures here.
    virtual void _CapShowShape() { }
    virtual void _CapShowContent(bool) { }
    virtual void _CapHide() { }
    virtual void _CapSetColorFilter(hx::ColorFilter const&, unsigned int) { }
    // The node's state for the log; written by the replicated node layer.
    virtual std::ostream& operator<<(std::ostream& out) const = 0;
};

} // namespace service
