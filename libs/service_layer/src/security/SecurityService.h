// service::SecurityService: turns a password into a salted digest that can be stored, and checks
// a password against such a stored pair. The remote host's access password is kept this way on
// the server; the plain password is never stored.
//
// A stored pair is (digest, salt): the digest is MD5 over the password's bytes followed by the
// salt's bytes, as 32 lower-case hexadecimal digits; the salt is 8 characters from "!" (33) to "|"
// (124). The server and the other clients compare this exact form, so it cannot change here alone.
// Salts come from the kernel's random source; the check compares digests in constant time.
//
// Kept in the service repository as "SecurityService"; no state. The operations are static and
// run on any thread.
#pragma once

#include "service/Service.h"

#include <string>
#include <utility>

namespace service {

class SecurityService : public Service {
public:
    static constexpr char const* cServiceName = "SecurityService";
    static constexpr size_t cSaltLength = 8;

    ~SecurityService() override;

    // With a new salt.
    static std::pair<std::string, std::string> encryptPswd(std::string const& password);
    static std::pair<std::string, std::string> encryptPswd(std::string const& password, std::string const& salt);
    // True when the password with the stored salt gives the stored digest, exactly.
    static bool verifyPswd(std::pair<std::string, std::string> const& stored, std::string const& password);
};

} // namespace service
