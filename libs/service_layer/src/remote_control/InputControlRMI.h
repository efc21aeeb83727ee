// service::remote_control::InputControlRMI, wire type "InputControl": keyboard and mouse control
// of a shared screen as calls on one replicated object. Viewers send requests to the home
// (controlKeyboardRequest, controlMouseRequest, flushStateRequest), each naming the requesting
// user; the home broadcasts what happened as events (onControlMouseEvent, onControlKeyboardEvent).
// The object is also a recording stream source: a recorder channel subscribes to it and records
// the events.
//
// Bookkeeping of requesting users: the user holding each role is kept with the channel its request
// came over (-2 for a local call), so that the object withdraws that user's requests (a
// flushStateRequest) when the channel goes. Requests made locally are never withdrawn this way.
// A user who holds neither role is forgotten: only role holders are ever looked up, and a peer
// naming a new user in every request would otherwise grow the record without bound.
//
// Any thread. The object's write lock guards every field; signals are emitted and remote calls
// made outside it. Replicated state: the position, shape and modifiers of the last mouse event.
#pragma once

#include "EnumNames.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "remote_control/LocalInputControlInterface.h"

#include <map>
#include <string>

namespace service::remote_control {

class InputControlRMI : public recording::RecordingStreamSourceBase<LocalInputControlInterface> {
    SL_REMOTE_REFLECTION(InputControlRMI, LocalInputControlInterface)

public:
    // Published in the type description: the vocabulary of the actions.
    static hx::EnumNameMap const* const cMouseShapeNames;
    static hx::EnumNameMap const* const cModifiers;
    static hx::EnumNameMap const* const cX11ToSymbolName;

    InputControlRMI();
    explicit InputControlRMI(std::string const& path);

    // A lost subscriber channel withdraws the requests of the mouse and keyboard users it carried.
    void onSubscriberDisconnected(int channel, hx::ErrorID reason) override;

    MouseAction const& getMouse() const override { return mLastMouseAction; }
    std::string getOwnUserId() const override;
    std::string const& getRequestingMouseUser() const override { return mRequestingMouseUser; }
    std::string const& getRequestingKeyboardUser() const override { return mRequestingKeyboardUser; }
    std::string const& getMouseUserEvent() const override { return mMouseEventUser; }
    std::string const& getKeyboardUserEvent() const override { return mKeyboardEventUser; }
    void controlKeyboard(KeyboardAction const& action) override;
    void controlMouse(MouseAction const& action) override;
    void flushState() override;

    // Remote methods. Requests go to the home, events to every subscriber.
    virtual void controlKeyboardRequest(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym)
        = 0;
    virtual void controlMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        std::string const& creation, std::string const& comment)
        = 0;
    virtual void flushStateRequest(std::string const& user) = 0;
    virtual void onControlKeyboardEvent(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym)
        = 0;
    virtual void onControlMouseEvent(
        std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel, MOUSE_SHAPE_NAME shape)
        = 0;

    // Records the user with the channel of the call being handled on this thread.
    void setRequestingMouseUser(std::string const& user);
    void setRequestingKeyboardUser(std::string const& user);
    // Empty the role only; the user's channel stays recorded.
    void resetRequestingMouseUser();
    void resetRequestingKeyboardUser();
    // Forgets the user in both roles and its channel.
    void resetRequestingUser(std::string const& user);
    // The recorded channel of each user holding a role.
    std::map<std::string, int> requestingUserChannels() const;
    // Records the event and its user, then emits the matching signal.
    void setMouseEvent(std::string const& user, MouseAction const& action);
    void setKeyboardEvent(std::string const& user, KeyboardAction const& action);

protected:
    MouseAction mLastMouseAction;

private:
    void setRequestingUser(std::string& role, std::string const& user);
    // Under the write lock: drops the channel of a user who no longer holds a role.
    void forgetUnlessHolding(std::string const& user);

    mutable std::string mOwnUserId = "not_initalized";
    std::map<std::string, int> mRequestingUserChannels;
    std::string mRequestingMouseUser;
    std::string mRequestingKeyboardUser;
    std::string mKeyboardEventUser;
    std::string mMouseEventUser;
};

} // namespace service::remote_control
