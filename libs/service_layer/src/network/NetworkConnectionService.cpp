#include "network/NetworkConnectionService.h"

namespace service {

NetworkConnectionService::~NetworkConnectionService() = default;

} // namespace service
