// application::dm::LogPaths: the names of one support session's documentation files, derived from
// the log root and the session, so that the session, its recorder and its session log writer agree
// on them. Every file of a session is named after its log name, "<local start time>_<session ID>"
// (2014-03-07-090502_12345678), and lies in a folder of that name under the log root; the index of
// all sessions is "sessions10.xml" in the log root.
//
// The session ID comes from the session's owner, who may be a peer: only the eight digits that
// session IDs are made of are taken. A session with any other ID gets no log name and no folder;
// isValid() is false, createLogDirectory refuses, the writers write nothing for it, and the names
// of its own files are empty (an empty path, an empty text); the index and the player, which
// belong to no one session, keep theirs.
//
// A plain value, made once with the session and shared; it creates nothing on disk until asked.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "io/Path.h"

#include <string>

namespace application::dm {

class Session;

class LogPaths {
public:
    LogPaths(std::string const& logRoot, SmartPtr<Session> const& session);

    static std::string createSessionLogName(SmartPtr<Session> const& session);
    // The local creation time as 2014-03-07-090502.
    static std::string startTime2directory(SmartPtr<Session> const& session);

    bool isValid() const { return !mLogName.empty(); }
    std::string const& logName() const { return mLogName; }
    hx::io::Path const& sessionFolder() const { return mSessionFolder; }

    // The session folder with every missing parent; hx_WrongParameter for a session without a
    // valid ID, else the error of the creation.
    hx::ErrorID createLogDirectory() const;

    hx::io::Path logFile() const;
    // The log file relative to the log root, always with a backslash between folder and file.
    std::string relativeLogFilePath() const;
    // Without extension: the recorder adds its own.
    hx::io::Path recordingFile() const;
    std::string recordingSWF_FileName() const;
    std::string recordingWrapperFileName() const;
    // Named after the local time of the call, so a call a second later gives a new name.
    hx::io::Path sysinfoFile() const;
    hx::io::Path indexFile() const;
    hx::io::Path embeddedPlayer() const;

private:
    hx::io::Path mSessionFolder;
    std::string mLogName;
    std::string mPlayerPath;
    std::string mLogRoot;
};

} // namespace application::dm
