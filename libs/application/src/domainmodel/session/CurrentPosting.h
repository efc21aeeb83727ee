// application::dm::CurrentPosting: the posting a chat published last, as a server object under the
// one persistent key "post". It follows the server's changes, so every participant that holds it
// learns of each new posting: each state the server sends is kept until the chat takes it, since
// the change notification of a burst comes once and the last posting alone would lose the others.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/session/Posting.h"

#include <deque>
#include <string>
#include <vector>

namespace application::dm {

class CurrentPosting : public ServerDO {
public:
    static std::string type() { return "CurrentPosting"; }
    std::string getType() const override { return type(); }

    // Postings the server's changes carried and nobody took yet, beyond which the oldest go.
    static constexpr size_t cMaxArrived = 1000;

    void post(SmartPtr<Posting> const& posting);
    // Empty when nothing was posted or the stored text is no posting.
    SmartPtr<Posting> lastPost() const;
    // Notes the posting of each state that brings a new stored text.
    void combine(Values const& values, std::string const& version) override;
    // The postings the server's states carried since the last call, oldest first.
    std::vector<SmartPtr<Posting>> takeArrived();

private:
    std::deque<SmartPtr<Posting>> mArrived;
    std::string mLastArrivedText;
};

} // namespace application::dm
