#include "ftp/SFTP_ServerService.h"

namespace service {

SFTP_ServerService::~SFTP_ServerService() = default;

} // namespace service
