// The HTTP tunnel client as a program: options from the command line (or, with --cstdin, from the
// first line of standard input); the exit code is the run's result.
#include "tunnel/TunnelClientApp.h"

int main(int argc, char** argv)
{
    tx::TunnelClientApp app;
    if (app.initConfiguration(argc, argv).isError())
        return tx::TunnelClientApp::ExitConfigurationError;
    return app.run(nullptr);
}
