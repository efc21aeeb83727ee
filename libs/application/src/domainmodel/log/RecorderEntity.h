// application::dm::RecorderEntity: decides when a session's recording runs, from the control policy
// (automatic with every session, or as the user wishes), the user's last wish and whether a stream
// is there (the current resource's presenter is available), and drives the recording of the
// current resource's endpoint. One per session; the session forwards the user's requests and stops
// it for good when it closes.
//
// States and transitions (each moves the state first, notifies when it changed, then calls the
// endpoint, whose answer is not read):
//   IDLE --start--> RECORDING --pause--> PAUSED --resume--> RECORDING
//   any --stop / finallyStop--> STOPPED, never left
// Evaluation runs after each user wish and on every change of the current resource, only while the
// object is active. A session without a valid documentation folder is never recorded: start moves
// the state but asks the endpoint for nothing.
//
// Lives on the domain model's thread with the session; not locked.
#pragma once

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace application::dm {

class CurrentResource;
class LogPaths;

class RecorderEntity : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>, public hx::delegate::CallBack {
public:
    enum ControlPolicy : int32_t { NO_POLICY = 0, AUTOMATIC = 1, USER_CONTROLLED = 2 };
    enum UserWish : int32_t { NO_WISH = 0, WISH_RECORD = 1, WISH_PAUSE = 2 };
    enum RecorderState : int32_t { IDLE = 0, RECORDING = 1, PAUSED = 2, STOPPED = 3 };

    // Asks the endpoint to stop in every case.
    ~RecorderEntity() override;

    static std::string type() { return "RecorderEntity"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void set(SmartPtr<CurrentResource> const& resource);
    void set(ControlPolicy policy);
    void set(std::shared_ptr<LogPaths> const& paths);
    void changePolicyTo(ControlPolicy policy);

    // Each stores the wish only in the named states, makes the policy USER_CONTROLLED and evaluates.
    void userWishStart(); // IDLE or PAUSED
    void userWishPause(); // RECORDING
    void userWishResume(); // PAUSED

    void start();
    void pause();
    void resume();
    void stop();
    void finallyStop();
    void setCurrenState(RecorderState state);
    void evualateRecordingConditions();

    ControlPolicy policy() const { return mPolicy; }
    UserWish userWish() const { return mUserWish; }
    RecorderState state() const { return mState; }
    // RECORDING and PAUSED answer from the state; otherwise the endpoint answers.
    bool isRecording() const;
    bool isPause() const { return mState == PAUSED; }
    bool isInternRecording() const { return mState == RECORDING || mState == PAUSED; }
    bool isInternPause() const { return mState == PAUSED; }
    bool isInternStopped() const { return mState == IDLE || mState == STOPPED; }
    bool isRecordingPossible() const;
    bool streamForRecordAvailable() const;
    uint32_t getRecordingDurationMs() const;
    uint32_t getRecordingSizeBytes() const;

private:
    void notifyOwnChange();

    ControlPolicy mPolicy = NO_POLICY;
    std::shared_ptr<LogPaths> mPaths;
    SmartPtr<CurrentResource> mResource;
    UserWish mUserWish = NO_WISH;
    RecorderState mState = IDLE;
};

} // namespace application::dm
