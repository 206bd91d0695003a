// Tests of the directory list and the path settings file.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/dirlist.h"
#include "shared/pathm.h"
#include "support/temp_root.h"

namespace {

// Two pieces of shared state are tested: a directory list with a cursor, filled by dir_add or
// dir_read, and the folder settings that load_paths reads from and writes back to PATHM.INI.
// names() collects the list by walking the cursor from the first entry until a step forward no
// longer succeeds, so it leaves the cursor on the last entry. dir_move takes a starting point, 0
// for the current entry, 1 for the first and 2 for the last, and returns the steps really made.
// Both the list and the setting keys outlive a test, so one fixture frees the list afterwards and
// the other resets the keys beforehand.
std::vector<std::string> names()
{
    std::vector<std::string> out;
    if (dir_is_empty())
        return out;
    dir_move(1, 0);
    do
        out.push_back(dir_current()->name);
    while (dir_move(0, 1) == 1);
    return out;
}

struct dir_fixture : ::testing::Test {
    void TearDown() override { dir_free(); }
};

// The result depends on the order of adding. With the folder SUB in the list first, files are
// placed around it by name: A.CNC before, ZED.CNC behind. With a file first, the folders gather
// behind the files. ".." stays last even when ABC is added after it, and a.cnc is stored in upper
// case.
TEST_F(dir_fixture, OrderRules)
{
    dir_add("SUB", 0, DOS_ATTR_DIRECTORY);
    dir_add("ZED.CNC", 0, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(names(), (std::vector<std::string>{"SUB", "ZED.CNC"}));
    dir_add("A.CNC", 0, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.CNC", "SUB", "ZED.CNC"}));
    dir_free();
    dir_add("ZED.CNC", 0, DOS_ATTR_ARCHIVE);
    dir_add("SUB", 0, DOS_ATTR_DIRECTORY);
    dir_add("..", 0, DOS_ATTR_DIRECTORY);
    dir_add("ABC", 0, DOS_ATTR_DIRECTORY);
    dir_add("a.cnc", 0, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.CNC", "ZED.CNC", "ABC", "SUB", ".."}));
}

TEST_F(dir_fixture, ReadFilesOrFolders)
{
    temp_root root;
    root.write("C/VARN/NCFILES/B.CNC", "bb");
    root.write("C/VARN/NCFILES/A.CNC", "a");
    // The folders are made in reverse order, so MDIR before ZDIR shows sorting, not the order of
    // creation.
    std::filesystem::create_directories(root.host("C/VARN/NCFILES/ZDIR"));
    std::filesystem::create_directories(root.host("C/VARN/NCFILES/MDIR"));
    EXPECT_EQ(dir_read("C:\\VARN\\NCFILES\\*.*", 1, 0), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.CNC", "B.CNC"}));
    dir_move(1, 1);
    // Nothing here calls dir_mark: B.CNC comes marked from dir_read, whose second argument was 1.
    EXPECT_EQ(dir_is_marked(), 1);
    int32_t attr = 0, size = 0;
    // Values that are not wanted may be passed as null. The size 2 is the length of "bb".
    dir_entry_info(&attr, nullptr, nullptr, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(attr & DOS_ATTR_DIRECTORY, 0);
    dir_free();
    EXPECT_EQ(dir_read("C:\\VARN\\NCFILES\\*.*", 0, DOS_ATTR_DIRECTORY), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"MDIR", "ZDIR", ".."}));
    dir_free();
    // A pattern that matches nothing returns 1 and leaves the list empty, not an error entry.
    EXPECT_EQ(dir_read("C:\\VARN\\NCFILES\\*.XYZ", 0, 0), 1);
    EXPECT_EQ(dir_is_empty(), 1);
}

TEST_F(dir_fixture, MovingMarkingRemoving)
{
    for (const char* n : {"A", "B", "C", "D", "E"})
        dir_add(n, 0, 0);
    // A move stops at the ends and returns the steps made: 3 forward from the last entry gives 0,
    // 10 from the first of five gives 4, and -5 from index 2 gives -2.
    EXPECT_EQ(dir_move(2, 3), 0);
    EXPECT_STREQ(dir_current()->name, "E");
    EXPECT_EQ(dir_move(1, 10), 4);
    EXPECT_EQ(dir_move(1, 2), 2);
    EXPECT_EQ(dir_index(), 2);
    EXPECT_EQ(dir_move(0, -5), -2);
    // Longer texts are cut: 40 characters to 25 here, and 30 to 20 for the programmer.
    dir_set_description(std::string(40, 'd').c_str());
    EXPECT_EQ(std::strlen(dir_description()), 25u);
    dir_set_programmer(std::string(30, 'p').c_str());
    EXPECT_EQ(std::strlen(dir_programmer()), 20u);
    dir_mark();
    EXPECT_EQ(dir_is_marked(), 1);
    dir_unmark();
    EXPECT_EQ(dir_is_marked(), 0);
    dir_move(2, 0);
    // Removing the last entry puts the cursor on the one before, D; removing B from the middle,
    // below, puts it on the one after, C.
    dir_remove_current();
    EXPECT_STREQ(dir_current()->name, "D");
    dir_move(1, 1);
    dir_remove_current();
    EXPECT_STREQ(dir_current()->name, "C");
    dir_free();
    dir_add("ONLY", 0, 0);
    dir_remove_current();
    EXPECT_EQ(dir_is_empty(), 1);
    // An empty list has the index -1, and moves in it return 0.
    EXPECT_EQ(dir_index(), -1);
    EXPECT_EQ(dir_move(1, 3), 0);
}

struct paths_fixture : ::testing::Test {
    // Reading a settings file turns the keys to upper case, so without the reset the lower-case
    // file expected below would depend on which test ran before.
    void SetUp() override { pathm_reset_keys(); }
};

TEST_F(paths_fixture, DefaultsCreatedAndWritten)
{
    temp_root root;
    // There is no PATHM.INI yet: the defaults are taken, the TESSELON folder is made and the file
    // is written with all four keys.
    load_paths("C:\\VARN\\");
    EXPECT_STREQ(path_settings[PATH_TESSELON], "C:\\TESSELON\\");
    EXPECT_STREQ(path_settings[PATH_CAD], "C:\\VARN\\NCFILES\\");
    EXPECT_TRUE(std::filesystem::is_directory(root.host("C/TESSELON")));
    EXPECT_EQ(root.read("C/VARN/PATHM.INI"),
              "tesselon_path=C:\\TESSELON\\\r\ntsl_post_path=C:\\VARN\\NCFILES\\\r\n"
              "digitize_path=C:\\VARN\\NCFILES\\\r\ncad_path=C:\\VARN\\NCFILES\\\r\n");
    // Read back: same folders, keys now upper case.
    load_paths("C:\\VARN\\");
    EXPECT_STREQ(path_settings[PATH_TESSELON], "C:\\TESSELON\\");
    EXPECT_NE(root.read("C/VARN/PATHM.INI").find("TESSELON_PATH=C:\\TESSELON\\"), std::string::npos);
}

TEST_F(paths_fixture, LinesFirstWinsFilesAndNewFolders)
{
    temp_root root;
    // The folder D stands for drive D:, which the first cad_path line needs.
    std::filesystem::create_directories(root.host("D"));
    root.write("C/VARN/pathm.ini",
               "cad_path = d:\\cad\n"
               "cad_path=c:\\other\n"
               "digitize_path=c:\\varn\\afile.txt\n"
               "tsl_post_path=c:/deep/new/level\n");
    root.write("C/VARN/AFILE.TXT", "x");
    // The first cad_path line wins, and C:\OTHER is not even created. digitize_path names an
    // existing file, so it falls back to the default folder. Slashes become backslashes, names go
    // to upper case, a closing backslash is added, and all missing levels of C:\DEEP\NEW\LEVEL are
    // made.
    load_paths("C:\\VARN\\");
    EXPECT_STREQ(path_settings[PATH_CAD], "D:\\CAD\\");
    EXPECT_STREQ(path_settings[PATH_DIGITIZE], "C:\\VARN\\NCFILES\\");
    EXPECT_STREQ(path_settings[PATH_TSL_POST], "C:\\DEEP\\NEW\\LEVEL\\");
    EXPECT_TRUE(std::filesystem::is_directory(root.host("D/CAD")));
    EXPECT_TRUE(std::filesystem::is_directory(root.host("C/DEEP/NEW/LEVEL")));
    EXPECT_FALSE(std::filesystem::exists(root.host("C/OTHER")));
}

}  // namespace
