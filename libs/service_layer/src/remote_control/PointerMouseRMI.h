// service::remote_control::PointerMouseRMI, wire type "PointerMouse": a viewer's pointer shown on
// a shared screen without controlling it. Its one remote method, pointerMouseRequest, goes to the
// home at the sharing side and names the pointing person by a readable description (login name
// and host name) so that the sharing side can label the pointer. No events come back, nothing is
// replicated and nothing is recorded.
//
// Any thread; it has no fields of its own.
#pragma once

#include "presentation/IExternizableDecl.h"
#include "remote_control/InputActions.h"

#include <string>

namespace service::remote_control {

class PointerMouseRMI : public sl::IExternizable {
    SL_REMOTE_REFLECTION(PointerMouseRMI, sl::IExternizable)

public:
    static std::string const cDefaultName;

    PointerMouseRMI();

    // Remote method, sent to the home.
    virtual void pointerMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position,
        std::string const& creation, std::string const& comment)
        = 0;
    // Under getUserDescr(); wheel, shape and synthetic flag do not travel.
    virtual void pointerMouse(MouseAction const& action);
    // "<login name> (<host name up to its first dot>)".
    virtual std::string getUserDescr() const;
};

} // namespace service::remote_control
