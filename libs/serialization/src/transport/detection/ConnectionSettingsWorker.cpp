#include "transport/detection/ConnectionSettingsWorker.h"

namespace sl {

char const ConnectionSettings_WorkerThread_Type[] = "ConnectionSettings_WorkerThread";

} // namespace sl
