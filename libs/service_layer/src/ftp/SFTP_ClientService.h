// service::SFTP_ClientService: the SFTP client service. It has no function on this platform: the
// other side of a session fetches and sends files through this computer's SFTP server, and no
// part of this program transfers files as a client. Kept so that the repository can make it under
// "SFTP_ClientService" like on every platform; every operation does nothing.
//
// Bound to the thread that made it, like every service (checked in debug builds).
#pragma once

#include "service/Service.h"

#include "ErrorID.h"
#include "threading/Process.h"
#include "transport/Url.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

class SFTP_ClientService : public Service {
public:
    static constexpr char const* cServiceName = "SFTP_ClientService";

    using ProcessFactory = std::function<std::shared_ptr<hx::threading::ProcessLCI>()>;

    ~SFTP_ClientService() override;

    // The operations of the client on the other platforms, with their arguments.
    virtual void set(ProcessFactory const&) = 0;
    virtual hx::ErrorID createConfigFile(sl::Url const&, std::string const&, std::string const&, std::string const&)
        = 0;
    virtual void putFile(
        sl::Url const&, std::string const&, std::string const&, std::string const&, std::vector<std::string> const&)
        = 0;
    virtual void getFile(
        sl::Url const&, std::string const&, std::string const&, std::string const&, std::vector<std::string> const&)
        = 0;
};

class SFTP_ClientServiceImpl : public SFTP_ClientService {
public:
    ~SFTP_ClientServiceImpl() override;

    void set(ProcessFactory const&) override { checkThread("SFTP_ClientServiceImpl::set"); }
    // Always 0.
    hx::ErrorID createConfigFile(sl::Url const&, std::string const&, std::string const&, std::string const&) override
    {
        checkThread("SFTP_ClientServiceImpl::createConfigFile");
        return hx::NoError;
    }
    void putFile(sl::Url const&, std::string const&, std::string const&, std::string const&,
        std::vector<std::string> const&) override
    {
        checkThread("SFTP_ClientServiceImpl::putFile");
    }
    void getFile(sl::Url const&, std::string const&, std::string const&, std::string const&,
        std::vector<std::string> const&) override
    {
        checkThread("SFTP_ClientServiceImpl::getFile");
    }
};

} // namespace service
