// hx::threading::ChildErrorLog: what a child program writes to its standard error, as lines of our
// log ("<program>: <line>"), not on our own standard error, which is the terminal of the person
// who started us (or the desktop session's error file). It owns a pipe: the child gets its writing
// end at the start (writeEnd), and ours closes once the child has its copy (started). A thread of
// its own sleeps on the pipe and logs each line as it comes; a line is logged in pieces of at most
// cLongestLine bytes, so that a child cannot make us hold more than that.
//
// The reading ends when every writer has closed the pipe, or with the object: then what the pipe
// holds is taken without waiting for writers that are still there (a grandchild of the child),
// whose later writes fail.
//
// Made, started and ended on one thread; the reading thread only logs.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

namespace hx::threading {

class ChildErrorLog {
public:
    static constexpr size_t cLongestLine = 1000;

    // `program` names the child in each line.
    explicit ChildErrorLog(std::string program);
    ~ChildErrorLog();
    ChildErrorLog(ChildErrorLog const&) = delete;
    ChildErrorLog& operator=(ChildErrorLog const&) = delete;

    // The descriptor to give the child as its standard error; -1 when no pipe could be made (the
    // child then writes where we write).
    int writeEnd() const { return mWrite; }
    // The child has its copy of the writing end: ours closes and the reading begins.
    void started();

private:
    void read();
    void logLine(std::string const& line) const;

    std::string mProgram;
    int mRead = -1;
    int mWrite = -1;
    // Readable once the object ends.
    int mStop = -1;
    std::thread mReader;
};

} // namespace hx::threading
