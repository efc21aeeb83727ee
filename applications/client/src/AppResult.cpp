/*
 * Ends the program's main loop on a start step's error: the result is logged and handed to the
 * loop first, and only then does the translation decide, through its flag, whether standard output
 * gets a line.
 */
#include "AppResult.h"

#include "FullLog.h"
#include "threading/MessageLoop.h"

#include <iostream>
#include <sstream>

void onAppResult(hx::ErrorID result)
{
    if (result == hx::NoError)
        return;
    HX_LOG(LogError) << "got an error (" << result << ") , leave application ... " << std::endl;
    hx::MessageLoop::getSingleton()->Stop(result);
    bool unexpected = false;
    std::string const message = translateResultIntoMessage(result, &unexpected);
    // hx_Quit, for example, stops the loop and is logged, yet prints nothing here.
    if (unexpected)
        std::cout << "Error: " << message << std::endl;
}

std::string translateResultIntoMessage(hx::ErrorID result, bool* unexpected)
{
    std::ostringstream message;
    message << "Unexpected error in client.exe (" << result << ")";
    if (unexpected) {
        *unexpected = result != hx::NoError && result != hx::hx_UserCanceldAction && result != hx::hx_Quit
            && result != hx::hx_AccountRestriction && result != hx::hx_ApplicationAlreadyRunning;
    }
    return message.str();
}
