// application::dm::AssignedComputer: one computer of a company's computer list, the value under its
// key in the list's server object. It names the computer, the folder it stands in, when it was
// assigned and the policies a session applies to it (IO devices, access, session end). A value
// made anew from its stored JSON on every read; a change counts once it is written back to its
// list (updateInThisInAssignedComputers).
//
// Stored form: [["1.3", computer, text1, text2, [folder names], assigned at, IO policy, access
// policy, text3, "", session-end policy, [[pair first, pair second]]]]; a reader takes the last
// three only from the versions that added them (1.1, 1.2, 1.3).
//
// Domain model's thread only, like the list that hands it out (checked in debug builds).
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sl {
class Message;
}

namespace service {
class ServiceRepository;
}

namespace application::dm {

class AssignedComputers;

class AssignedComputer : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    // A folder: its names, outermost first; the empty path is the top. Any text is one name.
    // Ordered name by name (byte-wise), a path before the longer paths it begins.
    class Hierarchy : public std::vector<std::string> {
    public:
        using std::vector<std::string>::vector;
        bool startWith(Hierarchy const& prefix) const;
        // Drops as many leading names as `prefix` has and puts `replacement` in front. Callers
        // checked startWith(prefix).
        void replace(Hierarchy const& prefix, Hierarchy const& replacement);
    };
    using Folders = std::set<Hierarchy>;

    static SmartPtr<AssignedComputer> create(
        ComputerIdentity const& computer, AssignedComputers* owner, ::service::ServiceRepository& services);

    ~AssignedComputer() override;

    virtual std::string getType() const { return "AssignedComputer"; }
    virtual std::string getVersion() const { return "1.3"; }

    // Writes this entry to its list.
    void updateInThisInAssignedComputers();
    // A policy below 1 counts as 1 first; nothing is written.
    void addAnIoDevicePolicy(int bits);
    void removeAnIoDevicePolicy(int bits);
    // Clears `remove`, keeps at least 1, adds `add`, then writes the entry back.
    void setComputerIoDevicePolicy(int add, int remove);

    void serialize(sl::Message& message) const;
    // Throws as the message does when the form does not read; the caller drops the entry then.
    AssignedComputer* deserialize(sl::Message& message);
    std::string asJsonString() const;

    ComputerIdentity mComputerIdentity;
    std::string mText1;
    std::string mText2;
    std::string mText3;
    std::pair<std::string, std::string> mTextPair;
    Hierarchy mHierarchy;
    DateTime mAssignedAt;
    int32_t mIoDevicePolicy = 16;
    int32_t mAccessPolicy = 0;
    int32_t mSessionEndPolicy = 0;
    // Not counted: the list hands its entries out and outlives the calls that use them.
    AssignedComputers* mOwner = nullptr;
};

} // namespace application::dm
