#include "domainmodel/log/LogPaths.h"

#include "FullLog.h"
#include "domainmodel/Identity.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/session/Session.h"
#include "time/Time.h"

#include <cstdio>
#include <ctime>

namespace application::dm {

namespace {

hx::io::Path fileInFolder(hx::io::Path folder, std::string const& name)
{
    folder.AppendDir(name, true);
    return folder;
}

} // namespace

LogPaths::LogPaths(std::string const& logRoot, SmartPtr<Session> const& session)
    : mLogName(createSessionLogName(session))
    , mLogRoot(logRoot)
{
    if (isValid()) {
        mSessionFolder = hx::io::Path(logRoot, false);
        mSessionFolder.AppendDir(mLogName, false);
    }
    mPlayerPath = fileInFolder(hx::io::Path::GetWorkingDirectory(), "recording_player.swf").GetCanonicalPath();
}

std::string LogPaths::createSessionLogName(SmartPtr<Session> const& session)
{
    std::string const id = Identity(session->sessionNameIdentity()).name();
    if (!SessionIdDeEncoderPolicy::isValidSessionId(id))
        return {};
    return startTime2directory(session) + "_" + id;
}

std::string LogPaths::startTime2directory(SmartPtr<Session> const& session)
{
    time_t const local = static_cast<time_t>(session->creationTime().seconds() + hx::time::gettimezoneoffset());
    tm fields {};
    gmtime_r(&local, &fields);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d%02d%02d", fields.tm_year + 1900, fields.tm_mon + 1,
        fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

hx::ErrorID LogPaths::createLogDirectory() const
{
    if (!isValid()) {
        HX_LOG(LogError) << "no documentation folder for a session without a valid session ID under " << mLogRoot
                         << std::endl;
        return hx::hx_WrongParameter;
    }
    return mSessionFolder.CreatePath();
}

// Without a log name the names below would be bare endings in the current folder.
hx::io::Path LogPaths::logFile() const
{
    return isValid() ? fileInFolder(mSessionFolder, mLogName + ".xml") : hx::io::Path();
}

std::string LogPaths::relativeLogFilePath() const
{
    return isValid() ? mLogName + "\\" + mLogName + ".xml" : std::string();
}

hx::io::Path LogPaths::recordingFile() const
{
    return isValid() ? fileInFolder(mSessionFolder, mLogName) : hx::io::Path();
}

std::string LogPaths::recordingSWF_FileName() const
{
    return isValid() ? mLogName + ".swf" : std::string();
}

std::string LogPaths::recordingWrapperFileName() const
{
    return isValid() ? mLogName + ".html" : std::string();
}

hx::io::Path LogPaths::sysinfoFile() const
{
    if (!isValid())
        return hx::io::Path();
    return fileInFolder(
        mSessionFolder, mLogName + "_" + DateTime::Current().toCompactTimeFormat(false) + "_SysInfo.nfo");
}

hx::io::Path LogPaths::indexFile() const
{
    return fileInFolder(hx::io::Path(mLogRoot, false), "sessions10.xml");
}

hx::io::Path LogPaths::embeddedPlayer() const
{
    return hx::io::Path(mPlayerPath, true);
}

} // namespace application::dm
