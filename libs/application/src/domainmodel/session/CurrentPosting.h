// application::dm::CurrentPosting: the posting a chat published last, as a server object under the
// one persistent key "post". It follows the server's changes, so every participant that holds it
// learns of each new posting.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/session/Posting.h"

#include <string>

namespace application::dm {

class CurrentPosting : public ServerDO {
public:
    static std::string type() { return "CurrentPosting"; }
    std::string getType() const override { return type(); }

    void post(SmartPtr<Posting> const& posting);
    // Empty when nothing was posted or the stored text is no posting.
    SmartPtr<Posting> lastPost() const;
};

} // namespace application::dm
