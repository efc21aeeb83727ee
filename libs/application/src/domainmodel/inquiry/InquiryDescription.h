// application::dm::InquiryDescription: the description text of a support request as a server
// object, named with the request's own name. A new text is staged and written once, when asked and
// only when it differs from the server's.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class InquiryDescription : public ServerDO {
public:
    static std::string type() { return "InquiryDescription"; }
    std::string getType() const override { return type(); }

    // The text under "Description" as last received or written; the staged text is not read.
    std::string description() const { return get("Description"); }
    // Stages `text` when it differs from description().
    void description(std::string const& text);
    // Writes the staged text, once.
    void updateContentToServerIfChanged();

    // A text staged before the creation finished is written then.
    void onCreationDone() override;

private:
    std::string mContent;
    bool mChanged = false;
};

} // namespace application::dm
