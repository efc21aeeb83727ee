#include "redirection/PortRedirectionService.h"

namespace service {

PortRedirectionService::~PortRedirectionService() = default;

} // namespace service
