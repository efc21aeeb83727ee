// Paths read from a buffer: any bytes either give a path or an error with nothing taken, and every
// text form of the path that was read is computed without fault and survives a round trip.
#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList buffer(data, uint32_t(size));
    hx::io::Path path;
    if (path.deserialize(buffer) != hx::NoError) {
        if (buffer.size() != size)
            std::abort();
        return 0;
    }
    std::string text = path.getPath();
    // Only absolute forms: a relative path's canonical form would read the working directory.
    if (path.mIsAbsolute) {
        std::string canonical = path.GetCanonicalPath();
        if (canonical.empty() || canonical[0] != '/' || canonical.find("//") != std::string::npos)
            std::abort();
        path.GetCanonicalPath_wo_Separator();
        std::string relative;
        hx::io::Path("/a/b/", false).GetRelativePathTo(path, relative);
        hx::io::Path::StripFinalSeparator(text);
    }
    path.GetParent();
    path.GetEnding();
    path.CheckPathFormat();
    hx::io::splitPath(text);

    hx::mem::MemoryAtomList again;
    path.serialize(again);
    hx::io::Path back;
    if (back.deserialize(again) != hx::NoError || back.getPath() != text || back.mIsFile != path.mIsFile)
        std::abort();
    return 0;
}
