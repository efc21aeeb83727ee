/*
 * Derives the socket's path from the application's organisation name, which must therefore be set
 * before the path is asked for, and vets the folder that holds it.
 */
#include "process/ServiceSocket.h"
#include "process/RuntimeFolder.h"

#include "FullLog.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace service {

std::string serviceSocketPath()
{
    QByteArray const organisation = QCoreApplication::organizationName().toUtf8();
    return machineRuntimeFolder() + "/" + std::string(organisation.constData(), size_t(organisation.size()))
        + "/service.sock";
}

bool prepareServiceSocketFolder(std::string const& socketPath)
{
    std::string const folder = socketPath.substr(0, socketPath.rfind('/'));
    // Makes one level only, so the parent must exist; a folder already there goes on to the checks
    // below.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        HX_LOG(LogError) << "local IPC: could not make '" << folder << "'" << std::endl;
        return false;
    }
    struct stat info { };
    // lstat does not follow links, so a symbolic link in the folder's place fails the directory
    // test.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        HX_LOG(LogError) << "local IPC: '" << folder << "' is no folder of this user alone" << std::endl;
        return false;
    }
    return true;
}

} // namespace service
