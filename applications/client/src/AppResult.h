// How the program ends: the result callback that main hands to the start-up controller, and the
// rule that tells an expected end (0, hx_UserCanceldAction, hx_Quit, hx_AccountRestriction,
// hx_ApplicationAlreadyRunning) from an unexpected one. An expected final result gives the exit
// code 0, any other 1. Only an unexpected error that a start step reports is printed, as
// "Error: " and its message on standard output.
//
// Main thread (the controller reports there).
#pragma once

#include "ErrorID.h"

#include <string>

// Nothing for 0; otherwise logs the result, stops the main loop with it and prints an unexpected
// one.
void onAppResult(hx::ErrorID result);
// "Unexpected error in client.exe (<name of the result>)", built for every result; sets the flag,
// when given, to whether the result is unexpected.
std::string translateResultIntoMessage(hx::ErrorID result, bool* unexpected);
