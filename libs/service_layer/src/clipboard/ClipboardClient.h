// service::ClipboardClient: the replica of a peer's clipboard object. Besides the requests it
// makes the file-stream clients through which one format of one content version is read from the
// peer: the first client of a stream name is the master that talks to the peer's stream, every
// caller gets a slave of it.
//
// Any thread; createStream runs under the object's write lock, so two callers of one name are
// served one after the other and the second finds the first's master.
#pragma once

#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardRMI.h"

#include <string>
#include <utility>

namespace sl {
class TypeRepository;
} // namespace sl

namespace service {

class ClipboardClient : public ClipboardRMI {
    SL_REMOTE_REFLECTION(ClipboardClient, ClipboardRMI)

public:
    ClipboardClient();
    ~ClipboardClient() override;

    // The types a clipboard replica needs: itself, its stream clients, weak references.
    static void configureTypeRepository(sl::TypeRepository& repository);

    // A slave stream client over `format` of content `contentId`, and the id of the request that
    // has the peer create the stream (no request goes out when the master is already joined).
    std::pair<SmartPtr<block_device::BlockDeviceStreamClient>, unsigned int> createStream(
        std::string const& format, unsigned int contentId);

    using ClipboardRMI::setDataByReferenceRequest;
    // Under the client's own counter, starting at 0.
    void setDataByReferenceRequest(ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref);

private:
    unsigned int mTransactionCounter = 0;
};

} // namespace service
