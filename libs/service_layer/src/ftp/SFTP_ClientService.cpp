#include "ftp/SFTP_ClientService.h"

namespace service {

SFTP_ClientService::~SFTP_ClientService() = default;

SFTP_ClientServiceImpl::~SFTP_ClientServiceImpl()
{
    disconnect_all();
}

} // namespace service
