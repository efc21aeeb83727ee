// A file that fuzz targets of file loaders rewrite with each input: made once per process in the
// temporary folder, removed at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzing {

class TempFile {
public:
    explicit TempFile(char const* suffix)
    {
        char const* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder ? folder : "/tmp") + "/hxfuzz.XXXXXX" + suffix;
        int const fd = mkstemps(pattern.data(), int(std::string(suffix).size()));
        if (fd < 0)
            std::abort();
        close(fd);
        mPath = pattern;
    }
    ~TempFile() { std::remove(mPath.c_str()); }

    std::string const& write(uint8_t const* data, size_t size)
    {
        FILE* f = std::fopen(mPath.c_str(), "wb");
        if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
            std::abort();
        return mPath;
    }

private:
    std::string mPath;
};

} // namespace fuzzing
