/*
 * Finds the program's tray icon by reading the window tree as text, top down, and taking the id
 * that opens the matching line.
 */
#include "E2eTrayIcon.h"

#include "hx_test/TestSupport.h"

#include <sstream>

namespace e2e {

std::string trayIconWindow(std::string const& display)
{
    std::string const tree = hx::test::runTool({ "env", "DISPLAY=" + display, "xwininfo", "-root", "-tree" }).out;
    std::istringstream lines(tree);
    bool inPanel = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            // A client window listed before the panel is passed over; the first one after it
            // counts.
            inPanel = true;
        } else if (inPanel && line.find("\"tvx_client\"") != std::string::npos) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id.rfind("0x", 0) == 0 ? id : std::string();
        }
    }
    return {};
}

} // namespace e2e
