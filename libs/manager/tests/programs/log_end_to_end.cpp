// A program that starts the foundation with its own command line, logs a few statements of
// each level across a second boundary, and releases the foundation. The log tests start it with
// log options and read what it left behind.
#include "FullLog.h"
#include "command_line/commandLineInterface.h"
#include "manager.h"

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv)
{
    hx::SaveArgcArgv(argc, argv);
    hx::commandLineInterface::globalInstance(nullptr, argc, argv);
    hx::InitializeManager(false, 0, nullptr);

    HX_LOG(LogError) << "first error" << std::endl;
    HX_LOG(LogInfo) << "an info" << std::endl;
    HX_LOG(LogVerbose) << "a verbose line" << std::endl;
    HX_LOG(LogError) << "second error" << std::endl;
    time_t const now = std::time(nullptr);
    while (std::time(nullptr) == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    HX_LOG(LogWarning) << "in the next second" << std::endl;
    // The access password this program was given, if any, goes into a secure statement too.
    std::string password = "hunter2";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--setAccessPassword")
            password = argv[i + 1];
    hx::FullLogSecure(LogInfo).stream() << "secure: --setAccessPassword " << password << " --x" << std::endl;
    hx::FullLog(LogPlain).stream() << "plain text" << std::endl;
    hx::FullLog(3).stream() << "a level without a name" << std::endl;

    return hx::ReleaseManager() == hx::NoError ? 0 : 1;
}
