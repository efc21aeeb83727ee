// One answer entry of the existing-files check: its flags from the file system, its written form
// (local path first) and the list read back in order.
#include "hx_test/TestSupport.h"

#include "Reflection.h"
#include "domainmodel/user/FileExistence.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using application::dm::FileExistence;

// serialize is handed a non-const pointer, so the const list is cast; this holds only as long as
// serialize just reads, since the tests pass const lists.
std::string existenceText(FileExistence::List const& list)
{
    sl::JsonMessage message;
    sl::RpcProperty<FileExistence::List>::serialize(message, const_cast<FileExistence::List*>(&list));
    return message.asCompactString();
}

TEST(FileExistence, FlagsComeFromTheFileSystemWhenUpdated)
{
    hx::test::TempDir folder;
    std::filesystem::create_directory(folder.path() / "dir");
    // The stream is a temporary, so the file is closed and its byte written by the end of this
    // statement, before updateState looks at it.
    std::ofstream(folder.path() / "file") << "x";
    struct Row {
        char const* name;
        bool noDirectory;
        bool exists;
    };
    // A missing path counts as no directory too, so the pair is needed to tell the cases apart:
    // true, false is missing, true, true a file, false, true a directory.
    Row const rows[] = { { "nothing", true, false }, { "file", true, true }, { "dir", false, true } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        SmartPtr<FileExistence> const entry
            = FileExistence::create("requested/" + std::string(row.name), (folder.path() / row.name).string());
        // Both flags start false, a pair that none of the rows expects after the update.
        EXPECT_FALSE(entry->mExists) << "nothing is looked at before updateState";
        EXPECT_FALSE(entry->mIsNoDirectory);
        entry->updateState();
        EXPECT_EQ(entry->mIsNoDirectory, row.noDirectory);
        EXPECT_EQ(entry->mExists, row.exists);
    }
}

TEST(FileExistence, TheLocalPathIsWrittenFirstAndAListReadsBackInOrder)
{
    FileExistence::List const written
        = { FileExistence::create("B1", "A1"), FileExistence::create("B2", "A2"), FileExistence::create("B3", "A3") };
    written[1]->mExists = true;
    std::string const text = existenceText(written);
    // create takes the requested path first but the text begins with the local one: create("B1",
    // "A1") gives "A1","B1", then the no-directory flag, then the exists flag, which is set for
    // the second entry alone.
    EXPECT_EQ(text, "[[[\"A1\",\"B1\",false,false],[\"A2\",\"B2\",false,true],[\"A3\",\"B3\",false,false]]]");

    // The target starts with one entry, so a read that appended would end with four.
    FileExistence::List read = { FileExistence::create("old", "old") };
    sl::JsonMessage message;
    message.reset(text);
    sl::RpcProperty<FileExistence::List>::deserialize(&read, message);
    ASSERT_EQ(read.size(), 3u) << "the list read replaces what the target held";
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(read[i]);
        EXPECT_EQ(read[i]->mLocalPath, written[i]->mLocalPath);
        EXPECT_EQ(read[i]->mRequestedPath, written[i]->mRequestedPath);
        EXPECT_EQ(read[i]->mExists, written[i]->mExists);
    }
    EXPECT_EQ(existenceText({}), "[[]]");
}

} // namespace
