// application::dm::Taxameter: the time meter of a session, in whole seconds on the server's clock
// while a customer is present. A distributed object its owner publishes beside the session: the
// owner runs a 1000 ms timer whose ticks add the seconds passed on the server's clock, each tick
// rounded to whole seconds (what a tick leaves over is dropped); copies take the seconds and the
// state from the record and run no timer.
//
// Record "Taxameter", version "1.0": elapsed seconds (double), state (0 stopped, 1 running).
//
// Lives on the domain model's thread; the timer only posts its tick there.
#pragma once

#include "domainmodel/DistributedDO.h"

#include "time/DateTime.h"
#include "time/PeriodicTimer.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Taxameter : public DistributedDO {
public:
    enum TaxameterState : int32_t {
        Stopped = 0,
        Running = 1,
    };

    static std::string type() { return "Taxameter"; }
    std::string getType() const override { return type(); }
    using DistributedDO::getVersion;
    std::string getVersion() const override { return "1.0"; }

    // Cuts the connections and stops the timer; the seconds stay.
    void onShutdownBegin() override;

    void serialize(sl::Message& message) const override;
    // Takes the owner's seconds and state; a state other than 0 and 1 fails the record.
    DistributedDO_Base* deserialize(sl::Message& message) override;

    // Nothing while running; otherwise counts from the server's time now.
    virtual void start();
    // The seconds stay.
    virtual void stop();
    // Stopped at 0 seconds.
    virtual void reset();
    virtual bool isRunning() const { return isState(Running); }
    // The seconds rounded half up.
    virtual uint32_t elapsedSeconds() const;
    virtual TaxameterState state() const { return mState; }
    virtual bool isState(TaxameterState state) const { return mState == state; }
    // Each notifies the change only when the value changed (NaN counts as changed).
    virtual void setElapsedSeconds(double seconds);
    virtual void setState(TaxameterState state);

    void addElapsedSeconds(double seconds) { setElapsedSeconds(mElapsedSeconds + seconds); }

protected:
    // The RPC service's server time; the local clock without one.
    virtual hx::time::DateTime currentServerTime() const;

private:
    void createAndStartTimer();
    void onTimer();

    TaxameterState mState = Stopped;
    hx::time::PeriodicTimer mTimer;
    hx::time::DateTime mLastTick;
    double mElapsedSeconds = 0.0;
};

} // namespace application::dm
