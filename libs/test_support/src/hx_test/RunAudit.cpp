/*
 * Samples /proc on a thread of its own and compares the state of processes, files and places with
 * what was recorded before. The constructor takes the default snapshots and then starts the
 * thread; a sample first asks the sources for pids, then adds children of recorded processes, then
 * searches command lines and environments for the secrets. Recorded processes, secrets, findings
 * and snapshots share one mutex, and the methods named with "Locked" expect their caller to hold
 * it. The checks that concern processes take a fresh sample first, while the file checks copy what
 * they need and walk the disk without the mutex. Secrets must be added before the sample that is
 * to find them.
 */
#include "hx_test/RunAudit.h"

#include "hx_test/Processes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>

namespace hx::test {

namespace {

// One process as read at one moment; state and parent may be out of date as soon as the line has
// been read.
struct AuditedProcess {
    long pid;
    long parent;
    char state;
    unsigned long long startTime; // clock ticks after boot: with the pid, names one process
};

// /proc/<pid>/stat's state, parent and start time; false when the process is gone.
bool auditStat(long pid, AuditedProcess& process)
{
    std::string const line = procLine("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold blanks or ")", as in "42 (a) b) S
    // 1", so the fields are counted from the last ")".
    size_t const close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    process.pid = pid;
    fields >> process.state >> process.parent;
    // Fields 5 to 21 (process group to the interval timer) lie between the parent and the start time.
    for (int field = 5; field <= 21; ++field)
        fields >> skipped;
    fields >> process.startTime;
    // A line cut short leaves the stream failed, so a half-filled process is not taken for a real
    // one.
    return bool(fields);
}

// Reads the processes one after the other, so the table is no single moment's picture. One that
// ends between the listing and the reading of its stat is left out.
std::vector<AuditedProcess> auditTable()
{
    std::vector<AuditedProcess> table;
    std::error_code failed;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", failed)) {
        std::string const name = entry.path().filename();
        // Folders of processes have names of digits alone; this passes over entries such as "self"
        // or "meminfo" and keeps stol from throwing on them.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        AuditedProcess process {};
        if (auditStat(std::stol(name), process))
            table.push_back(process);
    }
    return table;
}

// A /proc list of NUL-ended words as one line, words apart by blanks.
std::string auditWords(std::string text)
{
    // The NUL after the last word goes first, or it would become a trailing blank: "ls\0-l\0"
    // gives "ls -l".
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    for (char& c : text) {
        if (c == '\0')
            c = ' ';
    }
    return text;
}

// Splits the block at its NULs: "A=1\0B=2\0" gives "A=1" and "B=2". A process whose block comes
// back empty gives no entries.
std::vector<std::string> auditEnvironment(long pid)
{
    std::vector<std::string> entries;
    std::string const text = procFile("/proc/" + std::to_string(pid) + "/environ");
    for (size_t begin = 0, end; begin < text.size(); begin = end + 1) {
        end = text.find('\0', begin);
        // A last entry without its NUL still counts, up to the end of the text.
        if (end == std::string::npos)
            end = text.size();
        entries.push_back(text.substr(begin, end - begin));
    }
    return entries;
}

// Compares the paths as text after removing "." and ".." parts, so neither needs to exist and
// links are not resolved. A folder counts as below itself.
bool auditBelow(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    std::string const inner = path.lexically_normal().string();
    std::string outer = folder.lexically_normal().string();
    // A folder given as "/tmp/" must match "/tmp" too; the root keeps its single slash.
    while (outer.size() > 1 && outer.back() == '/')
        outer.pop_back();
    // The character after the common start must be a slash, otherwise "/tmp/ab" would pass as
    // below "/tmp/a".
    return inner == outer
        || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0
            && (outer == "/" || inner[outer.size()] == '/'));
}

// Returns the whole content at once, so that a search cannot miss a text lying across two blocks.
// `read` tells an empty file (true) from one that could not be opened or failed midway (false,
// with the part read so far).
std::string auditFileText(std::filesystem::path const& file, bool& read)
{
    read = false;
    std::string text;
    if (FILE* opened = std::fopen(file.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, opened)) > 0;)
            text.append(buffer, n);
        read = std::ferror(opened) == 0;
        std::fclose(opened);
    }
    return text;
}

// Calls `visit` for each entry below `folder` down to `depth` levels (0: all), symbolic links not
// followed. An entry that goes away meanwhile, or a folder that cannot be read, is passed over.
void auditWalk(std::filesystem::path const& folder, int depth,
    std::function<void(std::filesystem::directory_entry const&)> const& visit)
{
    std::error_code failed;
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        visit(*it);
        std::error_code unknown;
        // Depth 1 ends the descent and 0 is handed on unchanged, so it never ends by count: with
        // 2, "a" and "a/b" are visited but not "a/b/c". The link test is needed because
        // is_directory follows links, which could lead out of the folder or round in a circle.
        if (depth != 1 && it->is_directory(unknown) && !it->is_symlink(unknown))
            auditWalk(it->path(), depth == 0 ? 0 : depth - 1, visit);
    }
}

// The value of `name` in `[section]` of an INI file's text, its quotes taken off; false when none.
bool auditIniValue(std::string const& text, std::string const& section, std::string const& name, std::string& value)
{
    std::istringstream lines(text);
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        // Files with CR LF line ends would otherwise fail the test for "]" and keep the CR in the
        // value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        size_t const equals = line.find('=');
        // Section and name must match exactly, blanks included: "key = 1" has the name "key ". The
        // first match wins.
        if (current != section || equals == std::string::npos || line.substr(0, equals) != name)
            continue;
        value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return true;
    }
    return false;
}

} // namespace

RunAudit::RunAudit(std::chrono::milliseconds sample)
    : mSample(sample)
{
    // Snapshots are taken before the sampler starts and before the test does anything, so what is
    // there already does not count as a stray.
    for (char const* place : { "/tmp", "/var/tmp", "/dev/shm" })
        watchPlace(place, 1);
    // A set, because HOME is often the home of root or nobody, and that folder then needs one
    // walk.
    std::set<std::string> homes;
    if (passwd const* root = getpwuid(0))
        homes.insert(root->pw_dir);
    if (passwd const* nobody = getpwnam("nobody"))
        homes.insert(nobody->pw_dir);
    if (char const* home = std::getenv("HOME"))
        homes.insert(home);
    for (std::string const& home : homes) {
        std::error_code failed;
        if (std::filesystem::is_directory(home, failed))
            watchPlace(home, 2);
    }
    mSampler = std::thread([this] { sampleLoop(); });
}

RunAudit::~RunAudit()
{
    {
        // Set under the lock so that the sampler cannot test the flag, miss the wake-up and then
        // sleep through a whole interval.
        std::lock_guard guard(mLock);
        mStopping = true;
    }
    mWake.notify_all();
    // The thread uses the other members, so it must have ended before they are destroyed.
    mSampler.join();
}

void RunAudit::addSecret(std::string const& secret, std::vector<std::filesystem::path> const& keptIn)
{
    std::lock_guard guard(mLock);
    // An empty text would be found in every string, and maskedLocked would go on inserting masks
    // without end.
    if (secret.empty())
        return;
    // Both lists grow together under one lock: index i means the same secret in each, and findings
    // show it as i + 1.
    mSecrets.push_back(secret);
    mKeptIn.push_back(keptIn);
}

void RunAudit::recordProcess(long pid, std::string const& what)
{
    AuditedProcess process {};
    std::lock_guard guard(mLock);
    if (auditStat(pid, process))
        trackLocked(pid, process.startTime, what, true);
}

// The source is first called at the next sample, under mLock and often on the sampling thread. It
// must therefore not call a method of this object that takes the lock, and what it refers to must
// live until stopWatchingStarted() returns.
void RunAudit::watchStarted(std::function<std::vector<long>()> source, std::string const& what)
{
    std::lock_guard guard(mLock);
    mSources.push_back({ std::move(source), what });
}

void RunAudit::stopWatchingStarted()
{
    std::lock_guard guard(mLock);
    // Last sample and clearing happen under one hold of the lock, so processes started since the
    // previous sample are recorded and no source is called after the return.
    sampleLocked();
    mSources.clear();
}

void RunAudit::watchPlace(std::filesystem::path const& place, int depth)
{
    // Listed before the lock is taken, so a long walk does not hold up the sampler.
    std::set<std::string> entries = listPlace(place, depth);
    std::lock_guard guard(mLock);
    // Naming a place again replaces its depth and snapshot, and entries made in between then count
    // as old.
    mPlaces[place] = { depth, std::move(entries) };
}

void RunAudit::allow(std::filesystem::path const& path)
{
    std::lock_guard guard(mLock);
    mAllowed.push_back(path);
}

std::vector<std::string> RunAudit::leftoverProcesses()
{
    std::lock_guard guard(mLock);
    // Picks up children started since the last sample, which would otherwise be missing from the
    // list.
    sampleLocked();
    std::vector<std::string> faults;
    for (auto const& [pid, tracked] : mTracked) {
        AuditedProcess process {};
        // Tracked entries are not removed when a process ends, so the start time decides: pid 500
        // recorded with start 1000 and now showing 9000 is a different process and no leftover.
        if (!auditStat(pid, process) || process.startTime != tracked.startTime || process.state == 'Z'
            || process.state == 'X')
            continue;
        faults.push_back("pid " + std::to_string(pid) + " (" + tracked.what
            + ") still runs: " + maskedLocked(auditWords(procFile("/proc/" + std::to_string(pid) + "/cmdline"))));
    }
    return faults;
}

std::vector<std::string> RunAudit::exposedSecrets()
{
    std::lock_guard guard(mLock);
    sampleLocked();
    // Findings add up over the whole run; asking again returns the earlier ones too.
    return mFindings;
}

std::vector<std::string> RunAudit::secretsInFiles(
    std::filesystem::path const& folder, std::vector<std::filesystem::path> const& exempt) const
{
    std::vector<std::string> secrets;
    std::vector<std::vector<std::filesystem::path>> keptIn;
    {
        // Copied so that reading many files does not block sampling; a secret added during the
        // walk is not looked for.
        std::lock_guard guard(mLock);
        secrets = mSecrets;
        keptIn = mKeptIn;
    }
    // Compares spelling, not the file on disk: "a/../b" equals "b", but a relative and an absolute
    // path to one file differ.
    auto const sameFile = [](std::filesystem::path const& a, std::filesystem::path const& b) {
        return a.lexically_normal() == b.lexically_normal();
    };
    std::vector<std::string> faults;
    std::error_code failed;
    // Reported as a fault because the walk passes over a missing folder silently, and a mistyped
    // path would look like a good result.
    if (!std::filesystem::is_directory(folder, failed))
        faults.push_back(folder.string() + ": no such folder");
    auditWalk(folder, 0, [&](std::filesystem::directory_entry const& entry) {
        std::error_code unknown;
        if (!entry.is_regular_file(unknown) || entry.is_symlink(unknown))
            return;
        // An exempt file is passed over for every secret, unlike a store, which is passed over for
        // its own secret and still searched for the others.
        for (std::filesystem::path const& file : exempt) {
            if (sameFile(file, entry.path()))
                return;
        }
        bool read = false;
        std::string const text = auditFileText(entry.path(), read);
        // No return here: the part that was read is still searched.
        if (!read)
            faults.push_back(entry.path().string() + ": could not be read");
        for (size_t i = 0; i < secrets.size(); ++i) {
            bool const itsStore = std::any_of(keptIn[i].begin(), keptIn[i].end(),
                [&](std::filesystem::path const& store) { return sameFile(store, entry.path()); });
            if (!itsStore && text.find(secrets[i]) != std::string::npos)
                faults.push_back(entry.path().string() + ": holds secret " + std::to_string(i + 1));
        }
    });
    return faults;
}

std::vector<std::string> RunAudit::strayFiles(StrayCounts const& counts) const
{
    std::map<std::filesystem::path, std::pair<int, std::set<std::string>>> places;
    {
        // The lock must be released before the loop, since allowed() takes the same mutex, which
        // cannot be locked twice by one thread.
        std::lock_guard guard(mLock);
        places = mPlaces;
    }
    std::vector<std::string> faults;
    for (auto const& [place, snapshot] : places) {
        for (std::string const& entry : listPlace(place, snapshot.first)) {
            // `counts` comes last, so it is asked about new entries that are not allowed, and runs
            // without the lock.
            if (snapshot.second.count(entry) == 0 && !allowed(entry) && (!counts || counts(place, entry)))
                faults.push_back(entry + ": made during the run outside the test's folders");
        }
    }
    return faults;
}

std::vector<std::filesystem::path> RunAudit::privatePlaces()
{
    std::vector<std::filesystem::path> places;
    char const* named = std::getenv("HX_TEST_PRIVATE_PLACES");
    std::string const text = named ? named : "";
    for (size_t begin = 0; begin < text.size();) {
        // Without a further colon, find gives npos and the minimum makes it the end of the text.
        // Empty parts are dropped: "/a::/b" gives "/a" and "/b".
        size_t const end = std::min(text.find(':', begin), text.size());
        if (end > begin)
            places.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return places;
}

RunAudit::StrayCounts RunAudit::surelyTheRuns(
    std::vector<std::filesystem::path> own, bool machineToItself, uid_t testUser)
{
    // Everything is captured by value because the returned function outlives this call.
    return [own = std::move(own), machineToItself, testUser](
               std::filesystem::path const& place, std::filesystem::path const& entry) {
        if (machineToItself)
            return true;
        if (std::any_of(
                own.begin(), own.end(), [&](std::filesystem::path const& mine) { return auditBelow(place, mine); }))
            return true;
        struct stat status { };
        // lstat asks who owns a link itself, not its target. An entry gone by now does not count.
        return ::lstat(entry.c_str(), &status) == 0 && status.st_uid == testUser;
    };
}

std::string RunAudit::privateFileProblem(
    std::filesystem::path const& file, std::function<bool(std::string const&)> const& holds, uid_t owner)
{
    // Not following links means that a link to a perfectly good file is reported as not regular.
    // The tests run in order and the first problem is returned.
    struct stat status { };
    if (::lstat(file.c_str(), &status) != 0)
        return file.string() + ": missing";
    if (!S_ISREG(status.st_mode))
        return file.string() + ": not a regular file";
    if (status.st_uid != owner)
        return file.string() + ": owned by uid " + std::to_string(status.st_uid) + ", not "
            + (owner == 0 ? std::string("root") : "uid " + std::to_string(owner));
    // The mask includes the set-id and sticky bits, so 04600 is refused as well as 0644.
    if ((status.st_mode & 07777) != 0600) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return file.string() + ": mode " + mode + ", not 0600";
    }
    bool read = false;
    std::string const text = auditFileText(file, read);
    if (!read)
        return file.string() + ": could not be read";
    return holds(text) ? std::string() : file.string() + ": does not hold the secret";
}

std::string RunAudit::hashedOnlyProblem(
    std::filesystem::path const& iniFile, std::string const& key, std::string const& password, HashCheck const& matches)
{
    bool read = false;
    std::string const text = auditFileText(iniFile, read);
    if (!read)
        return iniFile.string() + ": could not be read";
    // The whole file is searched, not just the key's value, so a copy in a comment or another
    // section counts. An empty password is refused outright, as it proves nothing.
    if (password.empty() || text.find(password) != std::string::npos)
        return iniFile.string() + ": holds the password as given";
    size_t const slash = key.find('/');
    std::string value;
    // Split at the first slash: "net/a/b" means the name "a/b" in section "net".
    if (slash == std::string::npos || !auditIniValue(text, key.substr(0, slash), key.substr(slash + 1), value))
        return iniFile.string() + ": holds no " + key;
    return matches(value, password) ? std::string() : iniFile.string() + ": " + key + " is not the password's hash";
}

void RunAudit::sampleLoop()
{
    std::unique_lock guard(mLock);
    while (!mStopping) {
        sampleLocked();
        // The wait releases the lock, which is when other threads get their turn. The interval
        // runs from the end of one sample to the start of the next.
        mWake.wait_for(guard, mSample, [this] { return mStopping; });
    }
}

void RunAudit::sampleLocked()
{
    for (Source const& source : mSources) {
        for (long pid : source.pids()) {
            AuditedProcess process {};
            if (auditStat(pid, process))
                trackLocked(pid, process.startTime, source.what);
        }
    }
    std::vector<AuditedProcess> const table = auditTable();
    // Children before their parents' turn would be missed for one sample; repeat until none is new.
    for (bool added = true; added;) {
        added = false;
        for (AuditedProcess const& process : table) {
            auto const parent = mTracked.find(process.parent);
            if (isTrackedLocked(process.pid, process.startTime) || parent == mTracked.end())
                continue;
            AuditedProcess parentNow {};
            // The parent's pid may have passed to another process since it was recorded; that
            // one's children are not the test's.
            if (!auditStat(process.parent, parentNow) || parentNow.startTime != parent->second.startTime)
                continue;
            trackLocked(process.pid, process.startTime, parent->second.what + ", a child");
            added = true;
        }
    }
    // Recording goes on without secrets; the reading of command lines and environments is saved.
    if (mSecrets.empty())
        return;
    for (AuditedProcess const& process : table) {
        std::string const path = "/proc/" + std::to_string(process.pid);
        // Joined by blanks, so a secret that contains a blank is found even when it was passed as
        // two words.
        std::string const commandLine = auditWords(procFile(path + "/cmdline"));
        noteLocked(process.pid, commandLine, "command line", commandLine);
        // Command lines are checked for every process in the table, environments just for the
        // recorded ones.
        if (!isTrackedLocked(process.pid, process.startTime))
            continue;
        for (std::string const& entry : auditEnvironment(process.pid))
            noteLocked(process.pid, commandLine, "environment (" + entry.substr(0, entry.find('=')) + ")", entry);
    }
}

void RunAudit::trackLocked(long pid, unsigned long long startTime, std::string const& what, bool named)
{
    auto const known = mTracked.find(pid);
    // A new start time under a known pid means the number was used again, so the old record is
    // replaced.
    if (known == mTracked.end() || known->second.startTime != startTime || named)
        mTracked[pid] = { startTime, what };
}

bool RunAudit::isTrackedLocked(long pid, unsigned long long startTime) const
{
    auto const known = mTracked.find(pid);
    return known != mTracked.end() && known->second.startTime == startTime;
}

void RunAudit::noteLocked(long pid, std::string const& commandLine, std::string const& where, std::string const& text)
{
    for (size_t i = 0; i < mSecrets.size(); ++i) {
        if (text.find(mSecrets[i]) == std::string::npos)
            continue;
        // The key keeps a lasting exposure from being reported at each sample. The variable's name
        // is part of `where`, so two variables holding one secret give two findings.
        std::string const key = std::to_string(pid) + " " + where + " " + std::to_string(i);
        if (mFindingKeys.insert(key).second)
            mFindings.push_back("pid " + std::to_string(pid) + " \"" + maskedLocked(commandLine) + "\": its " + where
                + " holds secret " + std::to_string(i + 1));
    }
}

std::string RunAudit::maskedLocked(std::string text) const
{
    for (size_t i = 0; i < mSecrets.size(); ++i) {
        std::string const mask = "<secret " + std::to_string(i + 1) + ">";
        // The search goes on behind the inserted mask; otherwise a secret such as "secret" would
        // be found in its own mask forever.
        for (size_t at = text.find(mSecrets[i]); at != std::string::npos; at = text.find(mSecrets[i], at + mask.size()))
            text.replace(at, mSecrets[i].size(), mask);
    }
    return text;
}

std::set<std::string> RunAudit::listPlace(std::filesystem::path const& place, int depth) const
{
    std::set<std::string> entries;
    auditWalk(
        place, depth, [&](std::filesystem::directory_entry const& entry) { entries.insert(entry.path().string()); });
    return entries;
}

bool RunAudit::allowed(std::filesystem::path const& path) const
{
    std::lock_guard guard(mLock);
    for (std::filesystem::path const& folder : mAllowed) {
        if (auditBelow(path, folder))
            return true;
    }
    return false;
}

} // namespace hx::test
