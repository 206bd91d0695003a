// The utility menu in-process: the action and the arguments of each key,
// the drawing set chosen by the CAD program's presence, the log line
// of the configuration restore, the conversational restore against a
// recording unpacker, and the backlash form's limits.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "control/setup/util_act.h"
#include "control/setup/util_log.h"
#include "control/setup/utilmenu.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetf.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/pathm.h"
#include "support/varn_screen_fixture.h"

namespace {

std::vector<std::string>& calls()
{
    static std::vector<std::string> v;
    return v;
}

// The recording unpacker: the HXE archive leaves the fixture's files in
// C:\TSL_TEMP; every call is recorded.
std::vector<std::string>& unpacked()
{
    static std::vector<std::string> v;
    return v;
}

void record_restore(const char* archive, const char* pattern, const char* dest, int configuration)
{
    calls().push_back(std::string("restore ") + archive + " " + pattern + " " + dest + " " +
                      std::to_string(configuration));
    if (std::string(archive) == "A:\\HXE_ARC.CFP")
        for (const std::string& name : unpacked()) {
            FILE* f = dos_fopen(("C:\\TSL_TEMP\\" + name).c_str(), "wb");
            ASSERT_NE(f, nullptr) << name;
            std::fputs(("new " + name).c_str(), f);
            std::fclose(f);
        }
}

void record_archive(const char* pattern, const char* archive)
{
    calls().push_back(std::string("archive ") + pattern + " " + archive);
}

class UtilityMenuTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        utilmenu_reset();
        util_act_reset();
        util_log_reset();
        calls().clear();
        unpacked().clear();
        std::snprintf(home_dir, sizeof home_dir, "%s", "C:\\VARN\\");
        std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[0], "%s", "C:\\NC\\TSL\\");
        root.write("A/.keep", "");
    }
    void TearDown() override
    {
        util_act_reset();
        util_log_reset();
        utilmenu_reset();
        VarnScreenTest::TearDown();
    }
    // The menu with the operator's keys (Esc at every wait once they are done).
    static std::vector<std::string> run_menu(const std::string& keys)
    {
        box_recorder rec;
        operator_script(keys);
        utility_menu();
        front_close();
        return box_texts(rec);
    }
};

TEST_F(UtilityMenuTest, EachKeyRunsItsActionWithItsArgumentsAndTheScreenStays)
{
    util_actions.run_command = [](const char* message, const char* command) {
        calls().push_back(std::string("run '") + message + "' " + command);
        return 0;
    };
    util_actions.format_floppy = [](char drive, char type) {
        calls().push_back(std::string("format ") + drive + " " + type);
    };
    util_actions.backup_config = [](const char* source, const char* archive) {
        calls().push_back(std::string("backup ") + source + " " + archive);
    };
    util_actions.archive_prompt = record_archive;
    util_actions.restore = record_restore;
    util_actions.copy_files = [](const char* prompt, const char* pattern, const char* dest) {
        calls().push_back(std::string("copy ") + (std::string(prompt) == tmsg("@IMPORT_PROMPT_MESSAGE") ? "import " : "export ") +
                          pattern + " " + dest);
    };
    util_actions.view_files = [](const char* pattern) { calls().push_back(std::string("view ") + pattern); };
    util_actions.delete_files = [](const char* pattern) { calls().push_back(std::string("delete ") + pattern); };
    util_actions.translate_files = [](const char* pattern, const char* dest, int row) {
        calls().push_back(std::string("translate ") + pattern + " " + dest + " " + std::to_string(row));
    };
    util_log_actions.view = [](const char* path, const char* heading, int reverse) {
        calls().push_back(std::string("log ") + path + " [" + heading + "] " + std::to_string(reverse));
        return 0;
    };
    util_log_actions.export_files = [] {
        calls().push_back("log export");
        return 0;
    };
    std::snprintf(path_settings[PATH_CAD], sizeof path_settings[0], "%s", "C:\\CAD\\");
    struct row {
        const char* keys;
        std::vector<std::string> calls;
    } rows[] = {
        {"key F1\nkey F1\nkey F2\n", {"format A H", "format A D"}},
        {"key F2\n", {"run '' A:\\INSTALL.BAT"}},
        {"key F3\nkey F1\nkey F2\n", {"backup C:\\VARN\\ A:\\CFG_ARC.CFP",
                                      "archive C:\\VARN\\NCFILES\\*.* A:\\CNC_ARC.CFP"}},
        {"key F4\nkey F2\nkey F4\n", {"restore A:\\CNC_ARC.CFP A:\\*.* C:\\VARN\\NCFILES\\ 0",
                                      "restore A:\\GEO_ARC.CFP A:\\*.GE? C:\\NC\\GEO\\ 0"}},
        {"key F5\nkey F1\nkey F2\nkey F3\nkey F4\nkey F5\n",
         {"copy import A:\\*.* C:\\VARN\\NCFILES\\", "copy export C:\\VARN\\NCFILES\\*.* A:\\NCFILES\\",
          "view C:\\VARN\\NCFILES\\*.*", "delete C:\\VARN\\NCFILES\\*.*",
          "translate C:\\VARN\\NCFILES\\*.DIG C:\\CAD\\ 0"}},
        {"key F9\nkey F1\nkey F2\nkey F3\n",
         {"log C:\\VARN\\MSG_LOG.TXT [  Date       Time      Message] 1",
          "log C:\\VARN\\MSG_CNT.TXT [Message                                             Occurrences] 0", "log export"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        calls().clear();
        EXPECT_TRUE(run_menu(r.keys).empty());
        EXPECT_EQ(calls(), r.calls);
        EXPECT_EQ(util_menu_stack.depth, 0);  // Esc took every sub-screen off
    }
    // A key that a screen does not list, and the maintenance screen's
    // silence about its other keys.
    EXPECT_EQ(run_menu("key F8\nwait 400\nkey F6\nkey F8\nkey Esc\nkey F1\nkey F9\n"),
              (std::vector<std::string>{tmsg("@ERR_INVALID_KEY"), tmsg("@ERR_INVALID_KEY")}));
}

TEST_F(UtilityMenuTest, DrawingSetByTheCadProgram)
{
    util_actions.archive_prompt = record_archive;
    util_actions.restore = record_restore;
    // Without it: F3 the conversational set, F4 the GEO set.
    EXPECT_TRUE(run_menu("key F3\nkey F3\nkey F4\n").empty());
    EXPECT_EQ(kadrix_present, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"archive C:\\NC\\TSL\\*.TSL A:\\TSL_ARC.CFP",
                                                 "archive C:\\NC\\GEO\\*.GE? A:\\GEO_ARC.CFP"}));
    calls().clear();
    root.write("C/KADRIX/KADRIX.EXE", "MZ");
    EXPECT_EQ(run_menu("key F3\nkey F3\nkey F4\nwait 400\nkey Esc\nkey F4\nkey F3\nkey F4\n"),
              (std::vector<std::string>{tmsg("@ERR_INVALID_KEY"), tmsg("@ERR_INVALID_KEY")}));
    EXPECT_EQ(kadrix_present, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"archive C:\\KADRIX\\*.DGN A:\\DGN_ARC.CFP",
                                                 "restore A:\\DGN_ARC.CFP A:\\*.DGN C:\\KADRIX\\ 0"}));
}

TEST_F(UtilityMenuTest, ConfigurationRestoreLogsItsLineWhateverTheOutcome)
{
    util_actions.restore = record_restore;
    machine_info->p[140] = 2;  // the log takes level 1
    run_menu("key F4\nkey F1\nkey F2\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"restore A:\\CFG_ARC.CFP A:\\*.* C:\\VARN\\ 1",
                                                 "restore A:\\CNC_ARC.CFP A:\\*.* C:\\VARN\\NCFILES\\ 0"}));
    const std::string log = root.read("C/VARN/MSG_LOG.TXT");
    EXPECT_NE(log.find("333 Config files restored"), std::string::npos) << log;
}

TEST_F(UtilityMenuTest, ConversationalRestoreAsksBeforeReplacing)
{
    util_actions.restore = record_restore;
    struct row {
        const char* keys;                   // the answers
        std::vector<std::string> replaced;  // the programs that got the restored bytes
    } rows[] = {
        // F9 at the first question replaces that one and every later one.
        {"key F9\n", {"P1", "P2", "P3"}},
        // F10 one, another key skips one (each restored file's box takes
        // the keys polled while it is up).
        {"key F10\nwait 400\nkey x\nkey F10\n", {"P1", "P3"}},
        {"key x\nkey x\nkey F10\n", {"P3"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        unpacked() = {"P1.HXE", "P2.HXE", "P3.HXE", "P4.HXE"};
        for (const char* p : {"P1", "P2", "P3"})
            root.write(std::string("C/NC/TSL/") + p + ".TSL", std::string("old ") + p);
        std::filesystem::remove(root.host("C/NC/TSL/P4.TSL"));
        root.write("A/HXE_ARC.CFP", "archive");
        const std::vector<std::string> boxes = run_menu(std::string("key F4\nkey F3\n") + r.keys);
        for (const char* p : {"P1", "P2", "P3"}) {
            const bool want = std::find(r.replaced.begin(), r.replaced.end(), p) != r.replaced.end();
            EXPECT_EQ(root.read(std::string("C/NC/TSL/") + p + ".TSL"),
                      want ? std::string("new ") + p + ".HXE" : std::string("old ") + p)
                << p;
        }
        // A program that was not there is restored without a question.
        EXPECT_EQ(root.read("C/NC/TSL/P4.TSL"), "new P4.HXE");
        EXPECT_EQ(boxes.back(), tmsg_fmt("@RESTORE_FMT", "C:\\NC\\TSL\\P4.TSL"));
        EXPECT_FALSE(root.exists("C/TSL_TEMP"));
    }
}

TEST_F(UtilityMenuTest, ConversationalRestoreKeepsAFileItCannotMove)
{
    util_actions.restore = record_restore;
    unpacked() = {"P1.HXE"};
    // The target's name is a folder: neither a rename nor a copy gets there.
    std::filesystem::create_directories(root.host("C/NC/TSL/P1.TSL"));
    root.write("A/HXE_ARC.CFP", "archive");
    const std::vector<std::string> boxes = run_menu("key F4\nkey F3\nkey F10\n");
    EXPECT_EQ(boxes, (std::vector<std::string>{tmsg("@COPYING_ERROR_MESSAGE")}));
    EXPECT_EQ(root.read("C/TSL_TEMP/P1.TSL"), "new P1.HXE");

    // Nothing on the floppy: the message, and nothing unpacked.
    std::filesystem::remove(root.host("A/HXE_ARC.CFP"));
    calls().clear();
    EXPECT_EQ(run_menu("key F4\nkey F3\n"), (std::vector<std::string>{tmsg("@NO_FILES_FOUND_MESSAGE")}));
    EXPECT_TRUE(calls().empty());

    // The TSL archive alone is restored into the conversational folder.
    root.write("A/TSL_ARC.CFP", "archive");
    EXPECT_TRUE(run_menu("key F4\nkey F3\n").empty());
    EXPECT_EQ(calls(), (std::vector<std::string>{"restore A:\\TSL_ARC.CFP A:\\*.TSL C:\\NC\\TSL\\ 0"}));
}

TEST_F(UtilityMenuTest, BacklashWithinItsLimitsByTheMachineUnits)
{
    struct row {
        int16_t units;
        const char* typed;
        bool accepted;
        double stored;
    } rows[] = {
        {20, "9.9999", true, 9.9999}, {20, "0", true, 0},         {20, "10", false, 0.5},
        {20, "-0.0001", false, 0.5},  {21, "253.99", true, 253.99}, {21, "254", false, 0.5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        cfg_general.machine_units = cfg_general.dro_units = r.units;
        axis_table[0].backlash = 0.5;
        box_recorder rec;
        // The value, Enter; a refused one stays in edit, so Esc ends the
        // edit and Esc the form; an accepted one is kept by F10.
        operator_script(std::string("text \"") + r.typed + "\"\nkey Enter\n" + (r.accepted ? "key F10\n" : "key Esc\nkey Esc\n"));
        lash_comp_screen();
        front_close();
        EXPECT_DOUBLE_EQ(axis_table[0].backlash, r.stored);
        const std::vector<std::string> boxes = box_texts(rec);
        const bool refused = std::find(boxes.begin(), boxes.end(), tmsg("@ERR_INVALID_VALUE")) != boxes.end();
        EXPECT_EQ(refused, !r.accepted);
    }
}

}  // namespace
