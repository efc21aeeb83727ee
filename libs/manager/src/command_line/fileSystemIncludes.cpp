#include "command_line/IncludeFiles.h"

#include "io/File.h"
#include "io/Path.h"

namespace hx {

namespace {

class FileSystemIncludes : public IncludeFiles {
public:
    bool isPlainFile(std::string const& name) const override
    {
        io::Attribute const attributes = io::Path(name, true).getAttributes();
        return (attributes & io::ATTR_EXISTS) && (attributes & io::ATTR_FILE) && !(attributes & io::ATTR_EXECUTABLE);
    }

    bool read(std::string const& name, std::string& content) const override
    {
        io::File file;
        if (!file.Open(name, "rb"))
            return false;
        content.clear();
        char buffer[4096];
        while (size_t const got = file.Read(buffer, sizeof buffer))
            content.append(buffer, got);
        file.Close();
        return true;
    }
};

} // namespace

std::shared_ptr<IncludeFiles const> fileSystemIncludes()
{
    static auto const files = std::make_shared<FileSystemIncludes const>();
    return files;
}

} // namespace hx
