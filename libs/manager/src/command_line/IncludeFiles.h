// Where a command-line parser reads its include files from: the file system by default
// (fileSystemIncludes), or a set of texts in memory that a test or fuzz target hands to the parser.
// Implementations are immutable once made and may be shared between parsers and threads.
#pragma once

#include <memory>
#include <string>

namespace hx {

class IncludeFiles {
public:
    virtual ~IncludeFiles() = default;
    // An existing regular file with none of its execute permission bits set.
    virtual bool isPlainFile(std::string const& name) const = 0;
    // The whole file; false when it cannot be opened for reading.
    virtual bool read(std::string const& name, std::string& content) const = 0;
};

// The file system, through hx::io::Path attributes and hx::io::File.
std::shared_ptr<IncludeFiles const> fileSystemIncludes();

} // namespace hx
