// The client's style sheets (":/Stysheet-Files/...") and pictures (":/client/..."), made by rcc
// from res/client.qrc. They are registered while the program loads and unregistered when it
// exits normally; these calls do the same at other times. Both answer 1. Main thread.
#pragma once

int qInitResources_client();
int qCleanupResources_client();
