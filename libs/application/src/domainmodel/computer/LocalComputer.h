// application::dm::LocalComputer: this computer as the process sees it, the local singleton
// "LocalComputer" reached through the facade's instance(). It gives this computer's server record
// once that is known, the user objects this program signed on to it, its support-request
// membership, whether file transfers run and why they cannot. Until it knows its record it knows
// none of the record's facts.
//
// Lives on the domain model's thread.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class Computer;
class ConsoleUser;
class LocalComputerInquiryImpl;
class LoggedOnUser;

class LocalComputer : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LocalComputer"; }
    std::string getType() const override { return type(); }

    // Empty until this computer's server object is found.
    virtual SmartPtr<Computer> computer() const = 0;
    // The computer's name; empty while no computer is known.
    virtual std::string displayName() const;
    virtual SmartPtr<LoggedOnUser> loggedOnUserPtr() const;
    virtual SmartPtr<ConsoleUser> consoleUserPtr() const;
    virtual SmartPtr<LocalComputerInquiryImpl> localComputerInquiry() const;
    virtual bool hasActiveFileTransfers() const;
    // Why file transfer cannot start: the SFTP server's error when a file it needs (its key or pid
    // file) could not be made or written; NoError otherwise.
    virtual hx::ErrorID fileTransferWriteError() const;
};

} // namespace application::dm
