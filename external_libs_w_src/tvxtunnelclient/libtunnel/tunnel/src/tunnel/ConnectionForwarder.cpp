#include "tunnel/ConnectionForwarder.h"

#include "tunnel/Log.h"
#include "tunnel/ThreadCheck.h"

#include <sstream>

namespace tx {

namespace {

// Holds the socket until its close has completed.
void waitForClose(SocketPtr const&, ErrorMessage const&)
{
}

} // namespace

ConnectionForwarder::ConnectionForwarder(Context& context)
    : CallableBase(context)
{
}

ConnectionForwarder::~ConnectionForwarder() = default;

ConnectionForwarder::Connection* ConnectionForwarder::find(int id)
{
    auto it = mConnections.find(id);
    return it == mConnections.end() ? nullptr : it->second.get();
}

void ConnectionForwarder::add(SocketPtr const& from)
{
    TX_CHECK_THREAD(context(), "ConnectionForwarder::add");
    auto conn = std::make_unique<Connection>();
    int id = mNextConnectionId++;
    conn->id = id;
    conn->from = from;
    mConnections.emplace(id, std::move(conn));
    TX_LOG(Notice, "Added connection", id);
    mBackend->connect(
        checkCall(*this, [this, id](ErrorMessage const& err, SocketPtr const& socket) { onConnect(err, socket, id); }));
}

void ConnectionForwarder::onConnect(ErrorMessage const& err, SocketPtr const& socket, int id)
{
    Connection* conn = find(id);
    if (conn == nullptr)
        return;
    if (err.isError()) {
        TX_LOG(Notice, "Connect to destination failed for", id, err);
        finishConnection(id, err);
        if (connectErrorCallback)
            connectErrorCallback(err);
        return;
    }
    TX_LOG(Notice, "Connect to destination for", id, "successfull");
    conn->dest = socket;
    forwardFromToDest(*conn);
    forwardDestToFrom(*conn);
}

void ConnectionForwarder::forwardFromToDest(Connection& conn)
{
    int id = conn.id;
    conn.from->read(-1,
        checkCall(*this, [this, id](ErrorMessage const& err, ByteArrayPtr const& data) { onReadFrom(err, data, id); }));
}

void ConnectionForwarder::forwardDestToFrom(Connection& conn)
{
    int id = conn.id;
    conn.dest->read(-1,
        checkCall(*this, [this, id](ErrorMessage const& err, ByteArrayPtr const& data) { onReadDest(err, data, id); }));
}

void ConnectionForwarder::onReadFrom(ErrorMessage const& err, ByteArrayPtr const& data, int id)
{
    Connection* conn = find(id);
    if (conn == nullptr)
        return;
    if (err.code == error::EndOfFile) {
        TX_LOG(Info, "EOF on read on 'from' of", id);
        conn->fromEof = true;
        conn->dest->writeEof();
        checkFinishedConnection(*conn);
        return;
    }
    if (err.isError()) {
        TX_LOG(Info, "Cannot read on 'from' of", id, err);
        finishConnection(id, err);
        return;
    }
    TX_LOG(Debug, "Read", data->size(), "bytes from 'from' of connection", id);
    conn->dest->write(
        data, checkCall(*this, [this, id](ErrorMessage const& werr, size_t count) { onWriteToDest(werr, count, id); }));
}

void ConnectionForwarder::onReadDest(ErrorMessage const& err, ByteArrayPtr const& data, int id)
{
    Connection* conn = find(id);
    if (conn == nullptr)
        return;
    if (err.code == error::EndOfFile) {
        TX_LOG(Info, "EOF on read on 'dest' of", id);
        conn->destEof = true;
        conn->from->writeEof();
        checkFinishedConnection(*conn);
        return;
    }
    if (err.isError()) {
        TX_LOG(Info, "Cannot read on 'dest' of", id, err);
        finishConnection(id, err);
        return;
    }
    TX_LOG(Debug, "Read", data->size(), "bytes from 'dest' of connection", id);
    conn->from->write(
        data, checkCall(*this, [this, id](ErrorMessage const& werr, size_t count) { onWriteToFrom(werr, count, id); }));
}

void ConnectionForwarder::onWriteToDest(ErrorMessage const& err, size_t, int id)
{
    Connection* conn = find(id);
    if (conn == nullptr)
        return;
    if (err.isError()) {
        TX_LOG(Info, "Cannot write to 'dest' of ", id, err);
        finishConnection(id, err);
        return;
    }
    forwardFromToDest(*conn);
}

void ConnectionForwarder::onWriteToFrom(ErrorMessage const& err, size_t, int id)
{
    Connection* conn = find(id);
    if (conn == nullptr)
        return;
    if (err.isError()) {
        TX_LOG(Info, "Cannot write to 'from' of ", id, err);
        finishConnection(id, err);
        return;
    }
    forwardDestToFrom(*conn);
}

void ConnectionForwarder::checkFinishedConnection(Connection& conn)
{
    if (!conn.fromEof || !conn.destEof)
        return;
    TX_LOG(Debug, "Finishing", conn.id, "as both ends quit their connection");
    finishConnection(conn.id, ErrorMessage());
}

void ConnectionForwarder::finishConnection(int id, ErrorMessage const& err)
{
    auto it = mConnections.find(id);
    if (it == mConnections.end())
        return;
    Connection& conn = *it->second;
    SocketPtr from = conn.from;
    from->close([from](ErrorMessage const& e) { waitForClose(from, e); });
    if (conn.dest) {
        SocketPtr dest = conn.dest;
        dest->close([dest](ErrorMessage const& e) { waitForClose(dest, e); });
    }
    mConnections.erase(it);
    TX_LOG(Notice, "Finished connection", id, "caused by", err);
}

void ConnectionForwarder::shutdown()
{
    TX_CHECK_THREAD(context(), "ConnectionForwarder::shutdown");
    TX_LOG(Notice, "Shutting down all connections");
    while (!mConnections.empty())
        finishConnection(mConnections.begin()->first, ErrorMessage(error::AbortedByUser, "Aborted by user"));
}

void ConnectionForwarder::dump(int level) const
{
    if (level < Debug || level > Error)
        level = Debug;
    if (mConnections.empty()) {
        TX_LOG(level, "No forwarded connections");
        return;
    }
    std::ostringstream text;
    text << "\n\tConnection Table\n";
    for (auto const& [id, conn] : mConnections) {
        text << "\t" << id << " fromEof: " << (conn->fromEof ? 1 : 0) << " destEof: " << (conn->destEof ? 1 : 0)
             << "\n";
        text << "\t  from: ";
        conn->from->dumpDebug(text);
        text << "\n\t  dest: ";
        if (conn->dest)
            conn->dest->dumpDebug(text);
        else
            text << "no destination yet";
        text << "\n";
    }
    TX_LOG(level, text.str());
}

} // namespace tx
