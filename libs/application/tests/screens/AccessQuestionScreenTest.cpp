// The access question as the person at this computer meets it: the supporter's name shown
// literally, the supporter's avatar fetched from the avatar service and drawn, and, when nobody
// answers for 30 seconds, only the time-out.
#include "DialogStage.h"

#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;

class AccessQuestionScreen : public DialogScreen {
protected:
    static constexpr char const* cTitle = "Zugriffsanfrage";
};

TEST_F(AccessQuestionScreen, NameIsShownLiterallyAndEachAnswerRunsOnce)
{
    struct Case {
        std::string answer;
        std::string reply;
    };
    for (Case const& c : { Case { "Ja", "yes" }, Case { "Nein", "no" }, Case { "Escape", "no" } }) {
        SCOPED_TRACE(c.answer);
        open("access\tEva <b>Muster</b> & \"Co\"\t");
        std::vector<hx::test::AccessibleItem> const items = read(cTitle);
        EXPECT_EQ(texts(items, "label"),
            std::vector<std::string> { "Eva <b>Muster</b> & \"Co\" möchte mit dem Support beginnen. Stimmen Sie zu?" });
        EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
        if (c.answer == "Escape")
            keys(cTitle, "Escape");
        else
            press(items, c.answer);
        EXPECT_TRUE(gone(cTitle));
        EXPECT_EQ(answers(), std::vector<std::string> { c.reply });
    }
}

// The avatar label's side, and where it paints: the ellipse of the rectangle from (-1,-1) to
// (92,92), which holds pixel (i,j) when hypot(i-45, j-45) < 46.5.
constexpr int cAvatarSide = 92;
constexpr char const* cOutsideTheEllipse = "hypot(i-45,j-45) >= 46.5";
// Within 1.5 pixels of the ellipse's edge the rounding of its outline decides.
constexpr char const* cOnTheEdge = "abs(hypot(i-45,j-45)-46.5) < 1.5";

// Four quadrants of four colours and a white square in one of them, twice the label's side, on
// even pixels: scaled to half, every pixel of the label has one colour of the picture.
std::vector<std::string> avatarDrawing(std::filesystem::path const& png)
{
    struct Fill {
        char const* colour;
        char const* rectangle;
    };
    std::vector<std::string> draw = hx::test::words("convert -size 184x184 xc:red");
    for (Fill const& fill : { Fill { "blue", "rectangle 92,0 183,91" }, Fill { "lime", "rectangle 0,92 91,183" },
             Fill { "yellow", "rectangle 92,92 183,183" }, Fill { "white", "rectangle 40,120 79,159" } })
        draw.insert(draw.end(), { "-fill", fill.colour, "-draw", fill.rectangle });
    draw.insert(draw.end(), { "-alpha", "off", png.string() });
    return draw;
}

// The count of pixels in which the label on `screen` (at `avatar`) differs from the served
// picture scaled to the label inside the ellipse, and from the dialog's background beside the
// label outside it; -1 when a step failed. The edge is left out, blackened in both. The pictures
// stay in `folder`.
long avatarDiffers(std::filesystem::path const& folder, std::filesystem::path const& served,
    std::filesystem::path const& screen, hx::test::AccessibleItem const& avatar)
{
    std::string const side = std::to_string(cAvatarSide);
    auto const geometry = [](std::string size, int x, int y) {
        return size.append("+").append(std::to_string(x)).append("+").append(std::to_string(y));
    };
    auto const made = [](std::vector<std::string> const& command) {
        return hx::test::runTool(command, { .errorsToOut = true }).status == 0;
    };
    std::string const shown = (folder / "avatar_shown.png").string();
    std::string const background = (folder / "avatar_background.png").string();
    std::string const scaled = (folder / "avatar_scaled.png").string();
    std::string const expected = (folder / "avatar_expected.png").string();
    // The background a few pixels left of the label, in the dialog's margin.
    bool const ready = made({ "convert", screen.string(), "-crop", geometry(side + "x" + side, avatar.x, avatar.y),
                           "+repage", "-alpha", "off", shown })
        && made({ "convert", screen.string(), "-crop", geometry("1x1", avatar.x - 4, avatar.y + cAvatarSide / 2),
            "+repage", "-alpha", "off", "-scale", side + "x" + side + "!", background })
        && made({ "convert", served.string(), "-alpha", "off", "-scale", side + "x" + side, scaled })
        && made({ "convert", background, scaled, "-fx", std::string(cOutsideTheEllipse) + " ? u : v", expected });
    if (!ready)
        return -1;
    for (std::string const& picture : { shown, expected })
        if (!made({ "convert", picture, "-fx", std::string(cOnTheEdge) + " ? 0 : u", picture + ".compared.png" }))
            return -1;
    return hx::test::picturesDiffer(
        shown + ".compared.png", expected + ".compared.png", (folder / "avatar_difference.png").string());
}

// The served picture, fetched for the lower-case address, drawn in the label as it is scaled and
// cropped; the whole question, the name's markup shown literally, equals its golden. Asked without
// a time-out, which would end the question on a loaded machine before its pictures are taken.
TEST_F(AccessQuestionScreen, AvatarIsTheServedPictureInItsEllipse)
{
    hx::test::TempDir served;
    std::filesystem::path const picture = served.path() / "avatar.png";
    ASSERT_EQ(hx::test::runTool(avatarDrawing(picture)).status, 0);
    std::string const address = "Eva.Muster@Example.ORG";
    std::string const hash
        = QCryptographicHash::hash("eva.muster@example.org", QCryptographicHash::Md5).toHex().toStdString();
    hx::test::writeFile(served.path() / "routes.json",
        "{\"/avatar/" + hash + "\":{\"status\":200,\"file\":\"" + picture.string() + "\"}}");
    std::filesystem::path const portFile = served.path() / "port";
    std::filesystem::path const log = served.path() / "requests.log";
    hx::test::Peer server({ hx::test::cPython, std::string(HX_TEST_SOURCE_DIR) + "/../presentation/avatar_server.py",
        portFile.string(), (served.path() / "routes.json").string(), log.string() });
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(portFile); }, 20000));
    open("avatarHost\t127.0.0.1:" + hx::test::readFile(portFile));

    open("accessUntimed\tEva <b>Muster</b> & Co\t" + address);
    ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(log); }, 10000));
    EXPECT_EQ(hx::test::readFile(log).rfind("/avatar/" + hash + "?d=", 0), 0u) << hx::test::readFile(log);

    // The avatar is the label of the label's side that reads as the address.
    hx::test::AccessibleItem avatar;
    std::vector<hx::test::AccessibleItem> const items = read(cTitle);
    for (hx::test::AccessibleItem const& item : items)
        if (item.role == "label" && item.name == address && item.width == cAvatarSide)
            avatar = item;
    ASSERT_EQ(avatar.height, cAvatarSide) << described(items);
    hx::test::TempDir pictures;
    std::filesystem::path const screen = pictures.path() / "avatar_screen.png";
    long differing = -1;
    desktop().parkPointer();
    hx::test::eventually(
        [&] {
            return hx::test::runTool(
                       { "env", "DISPLAY=" + desktop().display(), "import", "-window", "root", screen.string() })
                       .status
                == 0
                && (differing = avatarDiffers(pictures.path(), picture, screen, avatar)) == 0;
        },
        20000);
    if (differing != 0) {
        std::filesystem::path const kept = hx::test::keptScreensFolder();
        std::filesystem::create_directories(kept);
        std::filesystem::copy(pictures.path(), kept,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "the label differs in " << differing
                      << " pixels (-1: not compared) from the served picture as it should show it; the pictures "
                         "are in "
                      << kept.string();
    }
    expectGolden(cTitle, "access_question");

    press(items, "Nein");
    EXPECT_TRUE(gone(cTitle));
    EXPECT_EQ(answers(), std::vector<std::string> { "no" });
}

// The question's 30 s are read from its running timer and then run out at once: the end goes
// through the dialog's own timer, as it would after the whole wait.
TEST_F(AccessQuestionScreen, NoAnswerRunsOnlyTheTimeOut)
{
    auto const asked = std::chrono::steady_clock::now();
    open("access\tEva\t");
    EXPECT_EQ(texts(read(cTitle), "push button"), (std::vector<std::string> { "Ja", "Nein" }));
    EXPECT_EQ(answers(), std::vector<std::string> {});
    open("runOut");
    auto const since
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_TRUE(gone(cTitle));
    std::vector<std::string> const lines = answers();
    ASSERT_EQ(lines.size(), 2U) << ::testing::PrintToString(lines);
    std::istringstream held(lines[0]);
    std::string word;
    int interval = 0;
    int remaining = 0;
    int precise = 0;
    held >> word >> interval >> remaining >> precise;
    EXPECT_EQ(word, "answerTime");
    EXPECT_EQ(interval, 30000);
    EXPECT_LE(remaining, 30000);
    EXPECT_GE(remaining, 30000 - since - 1);
    EXPECT_EQ(precise, 1);
    EXPECT_EQ(lines[1], "timeout");
}

} // namespace
