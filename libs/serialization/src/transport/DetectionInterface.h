// sl::curlInit: the start-up step of the HTTP layer, called once by the serialization library's
// initialisation: initialises libcurl for the process. Returns 0.
#pragma once

namespace sl {

int curlInit();

} // namespace sl
