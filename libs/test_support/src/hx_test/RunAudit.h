// What a long test run leaves behind and lets out, checked after the run: processes it started
// that still run, secrets (passwords) that stood on a command line or in the environment of one of
// its processes while it ran, secrets in the files of given folders, files made outside the
// test's own folders, and how the two password stores keep their password.
//
// A thread of the object samples /proc every `sample` from construction on: every process's
// command line, and the environment of the processes the test started, against the secrets known
// then; it also records each new child of a recorded process, so what the test's programs start
// is accounted for as long as it lived for one sample. A secret on a command line that comes and
// goes between two samples is missed: the check is a net, not a proof. The findings name a
// secret by its number (in the order given), never by its text.
//
// The places it watches for stray files are snapshot when named; anything new in them at the
// check that is not below a folder the test allowed is a stray, whoever made it; a caller that
// cannot be sure the run had a place to itself says which strays count. The test launcher, as
// root, gives the test process /tmp, /var/tmp, /dev/shm and the home folder of its own and names
// them (privatePlaces()): whatever is new there is the test's.
//
// Every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace hx::test {

class RunAudit {
public:
    // Whether a stored value is the salted hash of a password (the settings password's form).
    using HashCheck = std::function<bool(std::string const& stored, std::string const& password)>;

    // Starts sampling and snapshots the default places: the top level of /tmp, /var/tmp and
    // /dev/shm, and two levels of root's home and of the test user's (nobody's) where it exists.
    explicit RunAudit(std::chrono::milliseconds sample = std::chrono::milliseconds(50));
    ~RunAudit();
    RunAudit(RunAudit const&) = delete;
    RunAudit& operator=(RunAudit const&) = delete;

    // A text that must not show anywhere but where the checks allow it; an empty one is ignored.
    // `keptIn` names the files that may hold it (its own store): secretsInFiles passes over them
    // for this secret only.
    void addSecret(std::string const& secret, std::vector<std::filesystem::path> const& keptIn = {});
    // A process the test started, identified by its pid and its start time now (a pid used again
    // later is another process); a process already gone is not recorded. The name given here
    // replaces the one a source or its parent gave the same process.
    void recordProcess(long pid, std::string const& what);
    // Asked at every sample for pids to record (the stand-ins' started processes, say).
    void watchStarted(std::function<std::vector<long>()> source, std::string const& what);
    // Asks the sources once more, then no longer: before they go away.
    void stopWatchingStarted();
    // Snapshots a place down to `depth` levels (1: its entries) for strayFiles().
    void watchPlace(std::filesystem::path const& place, int depth);
    // A folder (with everything below it) or a file that is the test's own.
    void allow(std::filesystem::path const& path);

    // The checks: one line per fault, none when all is well.
    // Recorded processes that still run (zombies count as ended).
    std::vector<std::string> leftoverProcesses();
    // What the samples found so far, and a sample taken now.
    std::vector<std::string> exposedSecrets();
    // Files below `folder` that hold a secret, except `exempt` ones and a secret's own stores.
    std::vector<std::string> secretsInFiles(
        std::filesystem::path const& folder, std::vector<std::filesystem::path> const& exempt = {}) const;
    // Whether a stray counts: given the watched place and the new entry.
    using StrayCounts = std::function<bool(std::filesystem::path const& place, std::filesystem::path const& entry)>;
    // Entries of the watched places that are new and not the test's own; with `counts`, those it
    // counts.
    std::vector<std::string> strayFiles(StrayCounts const& counts = {}) const;
    // The places the test launcher made the process's own (HX_TEST_PRIVATE_PLACES); none without.
    static std::vector<std::filesystem::path> privatePlaces();
    // The strays surely the run's: all of them when the run has the machine to itself, else those in
    // the `own` places and those that `testUser` owns.
    static StrayCounts surelyTheRuns(std::vector<std::filesystem::path> own, bool machineToItself, uid_t testUser);

    // Why the file is not `owner`'s own regular file of mode 0600 for which `holds` is true of its
    // content; empty when it is.
    static std::string privateFileProblem(
        std::filesystem::path const& file, std::function<bool(std::string const&)> const& holds, uid_t owner = 0);
    // Why the INI file does not keep `password` as a salted hash under `key` ("section/name"):
    // the value missing, the password standing anywhere in the file, or `matches` refusing the
    // value; empty when it keeps it so.
    static std::string hashedOnlyProblem(std::filesystem::path const& iniFile, std::string const& key,
        std::string const& password, HashCheck const& matches);

private:
    struct Tracked {
        unsigned long long startTime;
        std::string what;
    };
    struct Source {
        std::function<std::vector<long>()> pids;
        std::string what;
    };

    void sampleLoop();
    // One look at every process; under mLock.
    void sampleLocked();
    // A process already tracked keeps its name unless `named` (the test named it itself).
    void trackLocked(long pid, unsigned long long startTime, std::string const& what, bool named = false);
    // True when the pid is recorded and still the process that was recorded.
    bool isTrackedLocked(long pid, unsigned long long startTime) const;
    void noteLocked(long pid, std::string const& commandLine, std::string const& where, std::string const& text);
    std::string maskedLocked(std::string text) const;
    std::set<std::string> listPlace(std::filesystem::path const& place, int depth) const;
    bool allowed(std::filesystem::path const& path) const;

    std::chrono::milliseconds mSample;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    bool mStopping = false;
    std::vector<std::string> mSecrets;
    // Per secret, the files that may hold it.
    std::vector<std::vector<std::filesystem::path>> mKeptIn;
    std::map<long, Tracked> mTracked;
    std::vector<Source> mSources;
    std::vector<std::string> mFindings;
    std::set<std::string> mFindingKeys;
    std::map<std::filesystem::path, std::pair<int, std::set<std::string>>> mPlaces;
    std::vector<std::filesystem::path> mAllowed;
    std::thread mSampler;
};

} // namespace hx::test
