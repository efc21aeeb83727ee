#include "domainmodel/user/FileExistence.h"

#include "io/Path.h"
#include "presentation/Message.h"

namespace application::dm {

SmartPtr<FileExistence> FileExistence::create(std::string const& requestedPath, std::string const& localPath)
{
    SmartPtr<FileExistence> entry(new FileExistence());
    entry->mRequestedPath = requestedPath;
    entry->mLocalPath = localPath;
    return entry;
}

void FileExistence::updateState()
{
    hx::io::Attribute const attributes = hx::io::Path(mLocalPath, true).getAttributes();
    mExists = (attributes & (hx::io::ATTR_FILE | hx::io::ATTR_DIRECTORY)) != 0;
    mIsNoDirectory = (attributes & hx::io::ATTR_DIRECTORY) == 0;
}

void FileExistence::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "FileExistence");
    message.WriteString(mLocalPath);
    message.WriteString(mRequestedPath);
    message.WriteBool(mIsNoDirectory);
    message.WriteBool(mExists);
}

FileExistence* FileExistence::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    message.ReadString(mLocalPath);
    message.ReadString(mRequestedPath);
    message.ReadBool(mIsNoDirectory);
    message.ReadBool(mExists);
    return this;
}

} // namespace application::dm
