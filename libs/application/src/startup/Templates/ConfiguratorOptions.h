// The check the rezevi-zara configurator makes of its command line before it sets anything: a
// script that calls it must learn of a typing error, not find half a configuration. Every given
// option must be one that this run declares (the configurator's own, which `unusable` declares
// itself, or a start option the start declared on either parser) and must be accepted with the
// values it was given; a value that follows no option is refused too. The refusal names the option
// and never its values, which may be a password.
//
// Runs on the thread that applies the options; reads the parsers, nothing else.
#pragma once

#include <string>

namespace hx {
class commandLineInterface;
}

namespace application::controller {

struct ConfiguratorOptions {
    // The first option of `commandLine` that cannot be used, as a line for the person (logged once
    // here); empty when every option can. `process` is the process-wide parser, whose declarations
    // (the log's options, the delayed start) count too; null when there is none.
    static std::string unusable(hx::commandLineInterface& commandLine, hx::commandLineInterface* process);
};

} // namespace application::controller
