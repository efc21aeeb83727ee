#include "rpc/ArgCoding.h"

namespace service::middleware::detail {

void logUndecodable(std::string const& text)
{
    HX_LOG(LogError) << "could not decode '" << sl::textForLog(text) << "'" << std::endl;
}

void logUndecodableSecret(size_t length)
{
    HX_LOG(LogError) << "could not decode a text of " << length << " characters that may carry a secret; not logged"
                     << std::endl;
}

} // namespace service::middleware::detail
