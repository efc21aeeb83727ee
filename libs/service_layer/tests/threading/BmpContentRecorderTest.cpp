// The live bitmap content recorded by the real recorder: the snapshot behind the subscription and
// one picture per rectangle of an update reach the recorder's stream, and with the recording's
// debug output on the copies it saves are the ones the image texts name, readable by pngcheck
// and djpeg.
#include "RecorderServerFixture.h"

#include "../BmpContentSender.h"

#include "hx_test/TestSupport.h"

#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "recording/FlashRecorderServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace bmp_recorder_test {

namespace fs = std::filesystem;
using namespace bmp_content_test;
using LiveContent = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowBmpContent;
using service::recording::RecorderRMI;

class BmpContentRecorder : public recorder_worker_test::RecorderServerFixture {
protected:
    std::string movie() const { return (mDir.path() / "made" / "M").string(); }
    void send(Sender& sender, hx::Region const& region)
    {
        Update update = sender.update(1, region);
        onSources([&] { update.sendTo(*mContent); });
    }

    // Made on the sources' thread, whose objects it uses.
    SmartPtr<LiveContent> mContent;
};

// The names the image texts gave, of the files in folder that tool does not read.
std::string unreadable(fs::path const& folder, std::set<std::string> const& names, std::vector<std::string> const& tool)
{
    std::string problems;
    for (std::string const& name : names) {
        std::vector<std::string> run = tool;
        run.push_back((folder / name).string());
        hx::test::ToolResult const result = hx::test::runTool(run, { .errorsToOut = true });
        if (result.status != 0)
            problems += name + ": " + result.out + "\n";
    }
    return problems;
}

TEST_F(BmpContentRecorder, TheRecorderGetsThePicturesItsDebugCopiesName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const run = [this]() -> std::string {
        fs::path const temp = mDir.path() / "tmp";
        fs::create_directories(temp);
        hx::io::Path::mTempDirectory = temp.string() + "/";
        hx::commandLineInterface::globalInstance("--debugRecording");

        Sender sender(Point { 9, 6 });
        sender.paint(Rect { 0, 0, 9, 6 });
        onSources([&] { mContent = SmartPtr<LiveContent>(new LiveContent()); });
        // The home the recorder subscribes to, not a relay waiting for a home of its own.
        mContent->configure("desk/picture", sl::IS_SERVER, false, 0, 0);
        if (!(*mServer)->assignObject(mContent.get()))
            return "not placed";
        onSources([&] {
            PaletteUpdate palette = wholePalette();
            mContent->OnUpdatePaletteEvent(palette);
        });
        send(sender, hx::Region(Rect { 0, 0, 9, 6 }));

        mRecorder->setStreamDataSource(RecorderRMI::cDefaultDesktopStream, mContent->createWeakReference(),
            SmartPtr<sl::IExternizable>(mContent), 0);
        mRecorder->startRecording(movie(), player(), 100000, false);
        settle();
        unsigned written = 0;
        onRecorder([&] { written = mRecorder->dataConnector()->writtenCount(); });
        hx::Region two(Rect { 0, 0, 3, 2 });
        two.AddRect(Rect { 5, 4, 9, 6 });
        sender.paint(Rect { 0, 0, 9, 6 });
        send(sender, two);
        settle();
        unsigned afterUpdate = 0;
        onRecorder([&] { afterUpdate = mRecorder->dataConnector()->writtenCount(); });
        mRecorder->stopRecording();
        settle();
        if (afterUpdate < written + 2)
            return "the stream got " + std::to_string(afterUpdate - written) + " messages for two rectangles";

        // Every name an image text gave, and nothing else, lies in the debug folder.
        std::set<std::string> pngs;
        std::set<std::string> jpegs;
        fs::path folder;
        for (fs::directory_entry const& leaf : fs::directory_iterator(temp / "SWF_Movie"))
            folder = leaf.path();
        std::string const texts = hx::test::readFile(folder / "stream.xml");
        static std::regex const named(
            R"(img id: 0x[0-9a-f]+, png: (?:'|&apos;|&#39;)(file\d+\.png)(?:'|&apos;|&#39;), jpg: (?:'|&apos;|&#39;)(file\d+\.jpg))");
        for (std::sregex_iterator it(texts.begin(), texts.end(), named), end; it != end; ++it) {
            pngs.insert((*it)[1]);
            jpegs.insert((*it)[2]);
        }
        if (pngs.size() != 3 || jpegs.size() != 3)
            return "named pictures: " + std::to_string(pngs.size()) + " PNG, " + std::to_string(jpegs.size())
                + " JPEG in\n" + texts;
        return unreadable(folder, pngs, { "pngcheck" })
            + unreadable(folder, jpegs, { "djpeg", "-pnm", "-outfile", "/dev/null" });
    };
    recorder_worker_test::expectPassesInChild(run);
}

} // namespace bmp_recorder_test
