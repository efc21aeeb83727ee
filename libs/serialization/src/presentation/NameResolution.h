// sl::NameResolution: the object "NameResolution" of every RPC server. It names the server (its
// network address: the server name followed by "/"), makes the fresh object names of the process,
// and tells the sender of a command that could not be delivered (no object, no type, or the
// method failed) with the remote method "OnMissingDestinationResponse" on the channel the command
// came from. Created and registered by its RPC server; no working thread of its own: its methods
// run on the thread that dispatches the command. The name generator has its own lock; the root
// path is read and changed under the object lock.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "presentation/IExternizableDecl.h"

#include <string>

namespace sl {

class NameResolution : public IExternizable {
    SL_REMOTE_REFLECTION(NameResolution, IExternizable)

public:
    static std::string const cObjectName;
    static std::string const cDefaultName;

    NameResolution();
    NameResolution(bool isRoot, std::string const& name, bool isLeafNode);
    ~NameResolution() override;

    std::string const& getNetworkAddress() const { return mNetworkAddress; }
    bool isRoot() const { return mIsRoot; }

    // The names from this server to its nearest root, each ending in "/"; "" while none is known.
    std::string getRootRpcServerNetworkAddress() const;
    // Takes a new path toward the nearest root; raises mUpdateRootServerEvent once when it changes.
    void setDefaultRootPath(std::string const& rootPath);

    // The computer's host name with every byte outside [0-9A-Za-z] turned into '_', then "_" and
    // the process id in hexadecimal; made once.
    static std::string const& getHostName();
    static std::string createHostName(std::string const& host, unsigned long pid);
    // prefix, process id and a per-prefix counter: "s1f4_0", "s1f4_1", ...
    static std::string getNewObjName(char const* prefix);

    // Failures of the inbound dispatch, answered to the channel the command came from.
    void HandleMissingObject(std::string const& objectPath, std::string const& methodName);
    void HandleMissingType(std::string const& path, std::string const& methodName);
    void HandleMethodInvokeError(std::string const& objectPath, std::string const& methodName, hx::ErrorID error);

    // The answer to a command this server sent that could not be delivered.
    void OnMissingDestinationResponse(
        std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error);

    // Raised with this object whenever the default root path changes.
    hx::delegate::signal1<NameResolution const*> mUpdateRootServerEvent;

private:
    void answer(
        std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error);

    std::string mBaseName;
    std::string mNetworkAddress;
    bool mIsRoot = false;
    bool mIsLeafNode = false;
    std::string mDefaultRootPath;
};

} // namespace sl
