// application::dm::UUID: the random identifier text of inquiry abstracts and other domain values,
// 36 characters shaped k3b07xqa-5mc2-4e8w-yd1r-0t6hpa2u8v3n: "4" opens the third group, "y" the
// fourth, and the random places hold the digits 0-8 and the letters a-y only. Drawn from one
// process-wide seeded generator under its lock, so an identifier is unique, never secret. Any thread.
#pragma once

#include <string>

namespace application::dm {

class UUID : public std::string {
public:
    // A new random identifier.
    UUID();
    // The given text, unchecked.
    explicit UUID(std::string const& text);
    UUID(UUID const&) = default;
    UUID& operator=(UUID const&) = default;

    virtual std::string getType() const;
    virtual std::string getVersion() const;
    virtual ~UUID();
};

} // namespace application::dm
