// InRemoteAccessStateView: the strip at the top of the in-session page: four state icons (the
// supporter controls this computer, its screen is transmitted, files are transferred, the session
// is recorded) and the emergency stop "NOT-AUS (F12)". While the supporter controls this
// computer, the button or F12 pressed anywhere ends the presentation at once through the session;
// on success the person is told so once. While a session runs and file transfer cannot start
// because a file it needs cannot be written, the person is told that once, with the error code.
//
// Reads the request, its session and supporter, and this computer's file transfers, from the model
// of the request (RoleViewModel), hearing of the transfers apart (onFileTransferChange); every
// refresh recomputes from them. The hot key may be heard on another thread: the stop is posted to
// the panel's own thread, never run inline. Main thread only but for onHotKeyPressed, which any
// thread may call; the other entries check it in debug builds. The form exists between setup and
// destroyView.
#pragma once

#include "events/EventBusEndpoint.h"
#include "presentation/UI/RoleViewModel.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <QWidget>

#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace application::dm {
class Session;
} // namespace application::dm

namespace hx::threading {
class ThreadObj;
} // namespace hx::threading

class Ui_InRemoteAccessStateView {
public:
    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);

    QLabel* labelRemoteAccessState = nullptr;
    QLabel* labelShowScreenState = nullptr;
    QLabel* labelFileTransferState = nullptr;
    QLabel* labelRecordingState = nullptr;
    QPushButton* pushButtonEmergencyStop = nullptr;
};

class InRemoteAccessStateView : public QWidget, public application::EventBusEndpoint {
public:
    explicit InRemoteAccessStateView(QWidget* parent);
    ~InRemoteAccessStateView() override;

    void setup(std::shared_ptr<RoleViewModel> model, application::EventBus& bus);
    bool hide();
    void destroyView();

    // The button's slot.
    void onEmergencyStop();
    void onModelChanged();
    void onLocalComputerChanged();
    void onHotKeyPressed(bool pressed);
    void onEmergencyStopSuccess();

    bool meShowsScreen() const;
    bool meIsRemoteControlled() const;
    bool recordingIsActive() const;
    bool isWithActiveRemoteAccess() const;
    std::string supporterName() const;

    void updateRemoteAccessState();
    void updateRecordingState();
    void updateFileTransferState();
    void updateEmergenyStopButton();
    void tellFileTransferWriteError();

private:
    void setupForm();
    void stopRemoteAccess();

    std::unique_ptr<Ui_InRemoteAccessStateView> mUi;
    std::shared_ptr<RoleViewModel> mModel;
    // The thread it was made on, which a stop from the hot key is posted to.
    hx::threading::ThreadObj* const mHomeThread;
    // The last cause the person was told of; told again only for another one.
    hx::ErrorID mToldFileTransferError = hx::NoError;
    // Tells queued stops and late answers whether the panel still exists.
    std::shared_ptr<InRemoteAccessStateView*> mAlive = std::make_shared<InRemoteAccessStateView*>(this);
};
