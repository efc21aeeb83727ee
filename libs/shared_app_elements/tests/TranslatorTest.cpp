#include "UiTools.h"

#include "io/Path.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One translation, of a text in the context QObject, as the program's German source texts are.
std::string const cDictionary = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Zugriffsanfrage</source>
        <translation>Anfrage auf Zugriff</translation>
    </message>
</context>
</TS>
)";

// The program's folder for one test: translation files compiled there by lrelease.
class ProgramFolder {
public:
    ProgramFolder()
        : mSaved(hx::io::Path::mApplicationDirectory)
    {
        hx::io::Path::mApplicationDirectory = mFolder.dir();
    }
    ~ProgramFolder() { hx::io::Path::mApplicationDirectory = mSaved; }

    void compile(std::string const& name)
    {
        fs::path const source = mFolder.path() / (name + ".ts");
        hx::test::writeFile(source, cDictionary);
        auto const made = hx::test::runTool(
            { HX_LRELEASE, "-silent", source.string(), "-qm", (mFolder.path() / (name + ".qm")).string() },
            { .errorsToOut = true });
        ASSERT_EQ(made.status, 0) << made.out;
        fs::remove(source);
    }
    std::string dir() const { return mFolder.dir(); }

private:
    hx::test::TempDir mFolder;
    std::string mSaved;
};

TEST(Translator, LoadsTheDictionaryOfTheSystemLocale)
{
    ASSERT_EQ(QLocale::system().name().toStdString(), "de_DE");
    ProgramFolder folder;
    ASSERT_NO_FATAL_FAILURE(folder.compile("client_de_DE"));
    hx::test::LogCapture capture;
    bool loaded = false;
    std::string const logged = hx::test::LogCapture::loggedBy([&] { loaded = tools::installTranslator("client"); });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(logged, "");
    EXPECT_EQ(QCoreApplication::translate("QObject", "Zugriffsanfrage").toStdString(), "Anfrage auf Zugriff");
}

TEST(Translator, FindsShorterNamesAndTellsWhenNothingLoads)
{
    struct Row {
        char const* file; // compiled into the folder; none when empty
        bool loaded;
    };
    Row const rows[] = {
        { "client_de", true },
        { "client", true },
        { "", false },
        { "application_de_DE", false },
        { "client_en_GB", false },
    };
    for (Row const& row : rows) {
        ProgramFolder folder;
        if (*row.file) {
            ASSERT_NO_FATAL_FAILURE(folder.compile(row.file));
        }
        hx::test::LogCapture capture;
        bool loaded = !row.loaded;
        hx::test::LogCapture::loggedBy([&] { loaded = tools::installTranslator("client"); });
        EXPECT_EQ(loaded, row.loaded) << row.file;
        std::vector<std::string> errors;
        for (auto const& [level, line] : hx::test::LogCapture::linesWithLevels()) {
            if (line.find("could not load dictionary '") != std::string::npos) {
                EXPECT_EQ(level, LogError);
                errors.push_back(line);
            }
        }
        if (row.loaded) {
            EXPECT_TRUE(errors.empty()) << row.file;
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << row.file;
        EXPECT_NE(errors[0].find("could not load dictionary '" + folder.dir() + "\\client_de_DE'"), std::string::npos)
            << errors[0];
    }
}

} // namespace
