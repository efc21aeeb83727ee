// The byte pump of the tunnel client: for every local connection it asks the backend for a
// destination socket and then copies bytes both ways, one read or one write outstanding per
// direction, so a slow receiver stops the sender. An end of file on one side half-closes the
// other; the connection ends when both sides have ended, on the first error, or at shutdown.
// Owned by the application; runs on the event loop thread; never owns the backend.
#pragma once

#include "tunnel/ConnectionBackend.h"
#include "tunnel/Context.h"

#include <map>
#include <memory>

namespace tx {

class ConnectionForwarder : public CallableBase {
public:
    explicit ConnectionForwarder(Context& context);
    ~ConnectionForwarder();

    void setBackend(ConnectionBackend* backend) { mBackend = backend; }
    // Starts forwarding a new local connection; the backend must be set.
    void add(SocketPtr const& from);
    // Finishes every connection with AbortedByUser.
    void shutdown();
    // Writes the connection table to the log at level (0 to 4, else Debug).
    void dump(int level) const;
    size_t connectionCount() const { return mConnections.size(); }

    // Told when connecting a destination failed; the connection is already finished.
    std::function<void(ErrorMessage const&)> connectErrorCallback;

private:
    struct Connection {
        int id = 0;
        SocketPtr from;
        SocketPtr dest;
        bool fromEof = false;
        bool destEof = false;
    };

    void onConnect(ErrorMessage const& err, SocketPtr const& socket, int id);
    void onReadFrom(ErrorMessage const& err, ByteArrayPtr const& data, int id);
    void onReadDest(ErrorMessage const& err, ByteArrayPtr const& data, int id);
    void onWriteToDest(ErrorMessage const& err, size_t count, int id);
    void onWriteToFrom(ErrorMessage const& err, size_t count, int id);
    void forwardFromToDest(Connection& conn);
    void forwardDestToFrom(Connection& conn);
    void checkFinishedConnection(Connection& conn);
    void finishConnection(int id, ErrorMessage const& err);
    Connection* find(int id);

    int mNextConnectionId = 1;
    std::map<int, std::unique_ptr<Connection>> mConnections;
    ConnectionBackend* mBackend = nullptr;
};

} // namespace tx
