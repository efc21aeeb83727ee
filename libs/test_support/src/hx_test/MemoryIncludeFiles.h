// A set of include files held in memory, for the command-line parser's tests and fuzz targets.
// A name ending in "/" stands for a directory and one ending in "*" for an executable file: both
// exist but are no plain files. A name mapped to no content ("unreadable") cannot be opened.
#pragma once

#include "command_line/IncludeFiles.h"

#include <map>
#include <optional>
#include <string>

namespace hx::test {

class MemoryIncludeFiles : public hx::IncludeFiles {
public:
    explicit MemoryIncludeFiles(std::map<std::string, std::optional<std::string>> files)
        : mFiles(std::move(files))
    {
    }

    bool isPlainFile(std::string const& name) const override
    {
        return mFiles.count(name) && name.back() != '/' && name.back() != '*';
    }
    bool read(std::string const& name, std::string& content) const override
    {
        auto it = mFiles.find(name);
        if (it == mFiles.end() || !it->second)
            return false;
        ++mReads[name];
        content = *it->second;
        return true;
    }
    int reads(std::string const& name) const { return mReads.count(name) ? mReads.at(name) : 0; }

private:
    std::map<std::string, std::optional<std::string>> mFiles;
    mutable std::map<std::string, int> mReads;
};

} // namespace hx::test
