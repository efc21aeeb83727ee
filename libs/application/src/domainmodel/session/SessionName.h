// application::dm::SessionName: the server object under "SessionName~<session ID>" that leads a
// session ID to its inquiry. Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class Inquiry;

// The key under which a session name keeps its inquiry.
inline constexpr char Key_Inquiry[] = "Inquiry";

class SessionName : public ServerDO {
public:
    static std::string type() { return "SessionName"; }
    std::string getType() const override { return type(); }

    // The value under "Inquiry"; empty when unset. Written by whoever made the session, maybe a peer.
    InquiryIdentity inquiryIdentity() const;
    // The key "Inquiry" is there, whatever it holds.
    bool hasInquiryName() const;
    // Writes the inquiry's identity under "Inquiry", gone when this process logs off; nothing for
    // an empty inquiry.
    void set(SmartPtr<Inquiry> const& inquiry);
};

} // namespace application::dm
