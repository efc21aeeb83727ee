#include "rpc/ArgCoding.h"

namespace service::middleware::detail {

void logUndecodable(std::string const& text)
{
    HX_LOG(LogError) << "could not decode '" << sl::textForLog(text) << "'" << std::endl;
}

void logUndecodableSecret()
{
    HX_LOG(LogError) << "could not decode the parameters of a call that carries a secret" << std::endl;
}

} // namespace service::middleware::detail
