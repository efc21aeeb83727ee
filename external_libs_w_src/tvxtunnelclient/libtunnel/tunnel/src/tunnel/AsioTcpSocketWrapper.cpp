#include "tunnel/AsioTcpSocketWrapper.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace tx {

namespace asio = boost::asio;

namespace {

void readHandler(ByteArrayPtr const& buffer, Socket::ReadCallback const& callback,
    boost::system::error_code const& error, size_t count)
{
    buffer->resize(count);
    if (error == asio::error::eof)
        callback(ErrorMessage(error::EndOfFile, "End of file"), buffer);
    else if (error)
        callback(ErrorMessage(error::ReadError, error.message()), buffer);
    else
        callback(ErrorMessage(), buffer);
}

void writeHandler(Socket::WriteCallback const& callback, boost::system::error_code const& error, size_t count)
{
    if (error)
        callback(ErrorMessage(error::WriteError, error.message()), count);
    else
        callback(ErrorMessage(), count);
}

} // namespace

AsioTcpSocketWrapper::AsioTcpSocketWrapper(asio::ip::tcp::socket socket)
    : mSocket(std::move(socket))
{
    // What the tunnel carries is mostly small interactive writes: they leave at once. Should the
    // option not take, bytes still flow, only later.
    boost::system::error_code ignored;
    mSocket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

AsioTcpSocketWrapper::~AsioTcpSocketWrapper()
{
    boost::system::error_code ignored;
    if (mSocket.is_open())
        mSocket.close(ignored);
}

void AsioTcpSocketWrapper::read(int size, ReadCallback callback)
{
    if (size < 0)
        size = cDefaultReadSize;
    auto buffer = std::make_shared<ByteArray>(size_t(size), 0);
    mSocket.async_read_some(asio::buffer(buffer->data(), buffer->size()),
        [buffer, callback = std::move(callback)](
            boost::system::error_code const& error, size_t count) { readHandler(buffer, callback, error, count); });
}

void AsioTcpSocketWrapper::write(ByteArrayPtr const& data, WriteCallback callback)
{
    asio::async_write(mSocket, asio::buffer(data->data(), data->size()),
        [data, callback = std::move(callback)](
            boost::system::error_code const& error, size_t count) { writeHandler(callback, error, count); });
}

void AsioTcpSocketWrapper::writeEof()
{
    boost::system::error_code ignored;
    if (mSocket.is_open())
        mSocket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void AsioTcpSocketWrapper::close(CloseCallback callback)
{
    boost::system::error_code ignored;
    if (mSocket.is_open())
        mSocket.close(ignored);
    if (callback)
        asio::post(mSocket.get_executor(), [callback = std::move(callback)] { callback(ErrorMessage()); });
}

void AsioTcpSocketWrapper::dumpDebug(std::ostream& out) const
{
    out << "tcp (open=" << (mSocket.is_open() ? 1 : 0) << ")";
}

} // namespace tx
