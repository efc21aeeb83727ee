// service::messaging::SharedPropertyServer: the home of a shared-property object. It owns mSlots,
// applies the changes its subscribers send, announces each change, and keeps its slots in its
// "SharedPropertyMap" file (SharedPropertyMapFile.h) on save, load and remove.
//
// The file operations run only for calls made in this process: a peer's saveRequest, loadRequest
// or removeRequest would make this machine write, read or delete files, so it is answered
// sl_ConnectionRefused and no file is touched.
//
// A save or a delete can also be scheduled for the platform service (channel "vornaService 1_5"):
// on every route change of the RPC server, once that channel is connected and granted, the server
// follows its namesake there with a SharedPropertyClientProxy and hands the operation over (the
// slots copied when it was scheduled, then the save). Until then it waits; nothing is reported.
//
// Threads: file operations run on the object's owner thread when it has one (a call from another
// thread is posted there), else on the calling thread; the route-change slot runs on the thread
// that raises it. mScheduleMutex guards the scheduling members; the proxy is called outside it.
#pragma once

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/RPC_Server.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace service::messaging {

class SharedPropertyServer : public SharedPropertyRMI {
    SL_REMOTE_REFLECTION(SharedPropertyServer, SharedPropertyRMI)

public:
    // The channel of the platform service.
    static std::string const cServiceChannelName;

    enum ScheduledOperation : int32_t { NONE = 0, SAVE = 1, DELETE = 2 };

    SharedPropertyServer();
    explicit SharedPropertyServer(std::string const& name);
    ~SharedPropertyServer() override;

    // The types a server's repository needs for this object and its copy at the platform service.
    static void configureTypeRepository(sl::TypeRepository& repository);

    void onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server) override;
    // A one-slot change requested of itself under cNoTransaction: applied and announced at once.
    void setSlotBase(std::string const& name, DataFormat::DataFormatTypes format, SlotContent const& content) override;

    // Local calls only; a peer's is refused (see above).
    void saveRequest(unsigned int transactionId, PersistenceOptions mode) override;
    void loadRequest(unsigned int transactionId, PersistenceOptions mode, bool merge) override;
    void removeRequest(unsigned int transactionId, PersistenceOptions mode) override;

    // The file operation on the owner thread (posted there when `post` is set and this is another
    // thread), answered with onIoResponse(transactionId, result) to `channel`.
    void save(int channel, unsigned int transactionId, PersistenceOptions mode, bool post);
    void load(int channel, unsigned int transactionId, PersistenceOptions mode, bool post, bool merge);
    void remove(int channel, unsigned int transactionId, PersistenceOptions mode, bool post);
    // The same at once on the calling thread; each also returns the result it answers.
    hx::ErrorID saveFile(int channel, unsigned int transactionId, PersistenceOptions mode);
    // Without merge the slots are cleared first, whatever the load gives.
    hx::ErrorID loadFile(int channel, unsigned int transactionId, PersistenceOptions mode, bool merge);
    hx::ErrorID removeFile(int channel, unsigned int transactionId, PersistenceOptions mode);

    // The names in the mode's folder that match a pattern of "*" and "?"; `names` emptied first.
    hx::ErrorID getListing(std::list<std::string>& names, std::string const& pattern, PersistenceOptions mode) const;

    // A later scheduling call replaces an earlier one; a save takes a copy of the slots now.
    void scheduleSaveOperation(PersistenceOptions mode);
    void scheduleDeleteOperation(PersistenceOptions mode);
    // Hands the scheduled operation to the service's copy once its proxy is subscribing.
    void processScheduledOperation();
    bool isServiceConnected() const;
    // The path prefix ("<peer name>/") of the service's objects; "" while its channel is not granted.
    std::string getServiceUrpName() const;
    void onServiceChangedState(int channel, std::string const& name, sl::ConnectorState state);

    // The service's copy of this object, made on the first route change that finds it reachable.
    SmartPtr<SharedPropertyClientProxy> serviceProxy() const;

private:
    // Runs work on the owner thread: false when the caller should run it itself.
    template <class Work> bool postToOwnerThread(bool post, Work work);
    void answer(int channel, unsigned int transactionId, hx::ErrorID result);
    // Whether the request came from a channel; answers it refused if so.
    bool refusedFromChannel(unsigned int transactionId, char const* what);

    mutable std::mutex mScheduleMutex;
    SmartPtr<SharedPropertyClientProxy> mServiceProxy; // under mScheduleMutex
    ScheduledOperation mScheduledOperation = NONE; // under mScheduleMutex
    PersistenceOptions mScheduledPersistence = USER; // under mScheduleMutex
    SlotMap mScheduledSlots; // under mScheduleMutex
};

} // namespace service::messaging
