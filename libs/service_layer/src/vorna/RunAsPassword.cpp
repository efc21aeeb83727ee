#include "vorna/RunAsPassword.h"

#include "io/unix/WriteAll.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace vorna {

namespace {

constexpr size_t cHeader = 4;

uint32_t lengthOf(std::string const& header)
{
    uint32_t length = 0;
    for (size_t i = 0; i < cHeader; ++i)
        length |= uint32_t(static_cast<unsigned char>(header[i])) << (8 * i);
    return length;
}

hx::ErrorID readExactly(int fd, std::string& out, size_t count, int timeoutMs)
{
    out.clear();
    char buffer[512];
    while (out.size() < count) {
        pollfd ready { fd, POLLIN, 0 };
        int const polled = poll(&ready, 1, timeoutMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            return hx::sl_TimeOut;
        if (polled < 0)
            return hx::hx_CouldNotReadFile;
        size_t const wanted = std::min(sizeof buffer, count - out.size());
        ssize_t const got = read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return hx::hx_CouldNotReadFile;
        out.append(buffer, size_t(got));
    }
    return hx::NoError;
}

} // namespace

std::string runAsPasswordFrame(std::string const& password)
{
    if (password.size() > cMaxRunAsPassword)
        return {};
    std::string frame(cHeader, '\0');
    for (size_t i = 0; i < cHeader; ++i)
        frame[i] = static_cast<char>((password.size() >> (8 * i)) & 0xFF);
    return frame + password;
}

hx::ErrorID readRunAsPasswordFrame(std::string const& bytes, std::string& password)
{
    if (bytes.size() < cHeader)
        return hx::hx_WrongParameter;
    uint32_t const length = lengthOf(bytes);
    if (length > cMaxRunAsPassword || bytes.size() != cHeader + length)
        return hx::hx_WrongParameter;
    password = bytes.substr(cHeader);
    return hx::NoError;
}

hx::ErrorID sendRunAsPassword(int fd, std::string const& password)
{
    if (password.size() > cMaxRunAsPassword)
        return hx::hx_WrongParameter;
    std::string const frame = runAsPasswordFrame(password);
    return hx::io::writeAll(fd, frame.data(), frame.size()) ? hx::NoError : hx::hx_CouldNotWriteFile;
}

hx::ErrorID receiveRunAsPassword(int fd, std::string& password, int timeoutMs)
{
    std::string header;
    if (hx::ErrorID error = readExactly(fd, header, cHeader, timeoutMs); error != hx::NoError)
        return error;
    uint32_t const length = lengthOf(header);
    if (length > cMaxRunAsPassword)
        return hx::hx_WrongParameter;
    std::string body;
    if (hx::ErrorID error = readExactly(fd, body, length, timeoutMs); error != hx::NoError)
        return error;
    return readRunAsPasswordFrame(header + body, password);
}

} // namespace vorna
