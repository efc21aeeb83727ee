// The cursor image: the file shipped beside the program, one image and a (0, 0) hot spot for every
// shape, the cursor rectangle, and the logged 32 by 32 stand-in when the file is missing.
#include "unix/MouseCursorBitmap_unix.h"

#include "hx_test/LogCapture.h"

#include "graphic/Bitmap.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using service::MouseCursorBitmap;
using service::remote_control::MOUSE_SHAPE_NAME;

// Looks for assets in `folder`, as program folder and working folder both; restores both after.
class AssetFolder {
public:
    explicit AssetFolder(std::string const& folder)
        : mSavedProgramDir(hx::io::Path::mApplicationDirectory)
    {
        char* const cwd = ::getcwd(nullptr, 0);
        mSavedCwd = cwd;
        std::free(cwd);
        hx::io::Path::mApplicationDirectory = folder;
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~AssetFolder()
    {
        hx::io::Path::mApplicationDirectory = mSavedProgramDir;
        EXPECT_EQ(::chdir(mSavedCwd.c_str()), 0);
    }

private:
    std::string mSavedProgramDir;
    std::string mSavedCwd;
};

void expectSameForEveryShape(MouseCursorBitmap const& cursors, hx::Point const& size)
{
    SmartPtr<hx::Bitmap> const first = cursors.GetCursor(service::remote_control::QX_ARROW);
    for (uint32_t shape = service::remote_control::QX_ARROW; shape <= service::remote_control::QX_NONE; ++shape) {
        auto const s = MOUSE_SHAPE_NAME(shape);
        EXPECT_EQ(cursors.GetCursor(s).get(), first.get()) << shape;
        EXPECT_EQ(cursors.GetOffset(s), (hx::Point {})) << shape;
        EXPECT_EQ(cursors.GetSize(s), size) << shape;
        EXPECT_EQ(cursors.CalcMouseRect(hx::Point { 100, 200 }, s), (hx::Rect { 100, 200, 100 + size.x, 200 + size.y }))
            << shape;
    }
}

TEST(MouseCursorBitmap, ShippedImageServesEveryShape)
{
    AssetFolder folder(HX_PROGRAM_DIR);
    hx::test::LogCapture capture;
    std::string logged;
    std::unique_ptr<MouseCursorBitmap> cursors;
    logged = hx::test::LogCapture::loggedBy([&] { cursors = std::make_unique<MouseCursorBitmap>(); });
    EXPECT_EQ(logged.find("failed"), std::string::npos) << logged;
    SmartPtr<hx::Bitmap> const image = cursors->GetCursor(service::remote_control::QX_ARROW);
    // An arrow: opaque at its tip, the desktop showing beside it.
    EXPECT_GT(image->m_width, 1);
    EXPECT_GT(image->m_height, image->m_width);
    EXPECT_EQ(image->getPixel(0u, 0u) >> 24, 0u);
    EXPECT_EQ(image->getPixel(unsigned(image->m_width - 1), 0u) >> 24, 0xFFu);
    expectSameForEveryShape(*cursors, hx::Point { image->m_width, image->m_height });
}

TEST(MouseCursorBitmap, MissingFileIsLoggedOnceAndAStandInServes)
{
    char pattern[] = "/tmp/cursor-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string const empty = pattern;
    {
        AssetFolder folder(empty);
        hx::test::LogCapture capture;
        std::unique_ptr<MouseCursorBitmap> cursors;
        std::string const logged = hx::test::LogCapture::loggedBy([&] {
            cursors = std::make_unique<MouseCursorBitmap>();
            cursors->GetCursor(service::remote_control::QX_HAND);
            cursors->CalcMouseRect(hx::Point {}, service::remote_control::QX_NONE);
        });
        std::string const line = " Loading assets/StandardMouseCursor.bmp failed; using empty Bitmap";
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        EXPECT_EQ(logged.find(line), logged.rfind(line)) << logged;
        EXPECT_NE(logged.find("unix/MouseCursorBitmap_unix"), std::string::npos) << logged;
        expectSameForEveryShape(*cursors, hx::Point { 32, 32 });
    }
    ::rmdir(empty.c_str());
}

TEST(MouseCursorBitmap, SingletonIsMadeOnceOnFirstUse)
{
    AssetFolder folder(HX_PROGRAM_DIR);
    MouseCursorBitmap* const made = MouseCursorBitmap::getSingleton();
    EXPECT_EQ(MouseCursorBitmap::getSingleton(), made);
    EXPECT_TRUE(MouseCursorBitmap::createdBySingleton());
    MouseCursorBitmap::releaseSingleton();
    EXPECT_EQ(MouseCursorBitmap::instance(), nullptr);
}

} // namespace
