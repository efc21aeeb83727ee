// application::dm::FileExistence: one entry of the answer to "checkForExistingFiles": the path the
// caller named, the local path a file of that name would land at, and whether something exists
// there and is no directory. The flags are false until updateState() looks at the file system,
// which happens once; the entry does not watch the file afterwards.
//
// Written as a complex value of local path, requested path, is-no-directory, exists (the local
// path first although it is the second member); in JSON an array of those four values. A list
// travels as "sl:array" of references to entries.
//
// A value; made and read on one thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "presentation/IProperty.h"

#include <string>
#include <vector>

namespace application::dm {

class FileExistence : public sl::ISerializable {
public:
    using List = std::vector<SmartPtr<FileExistence>>;

    static SmartPtr<FileExistence> create(std::string const& requestedPath, std::string const& localPath);

    // Exists: a file or a directory is there; no directory: anything but a directory (also when
    // nothing can be examined).
    void updateState();

    void serialize(sl::Message& message) const override;
    FileExistence* deserialize(sl::Message& message) override;

    std::string mRequestedPath;
    std::string mLocalPath;
    bool mIsNoDirectory = false;
    bool mExists = false;
};

} // namespace application::dm
