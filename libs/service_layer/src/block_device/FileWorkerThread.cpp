#include "block_device/FileWorkerThread.h"

namespace service::filesystem {

char const FileRMI_WorkerThread_Type[] = "FileRMI_WorkerThread";

} // namespace service::filesystem
