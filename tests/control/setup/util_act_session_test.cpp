// The utility actions through the built varn's utility menu, checked by the
// command log (VARN_CMDLOG), the floppy folder, the home folder and the
// message log: the floppy format's lines, the configuration backup and its
// restores (a sound archive, a damaged one, the plain files), the export of
// part programs, DIG to CAD, the log's erase and export.
#include <filesystem>
#include <string>
#include <vector>

#include "setup_session.h"

namespace {

class util_act_session_test : public setup_session_test {
protected:
    // The UTILMENU start with the keys, the command log on.
    result utility(const std::string& keys)
    {
        return run("UTILMENU", "wait 500\n" + keys + "wait 500\nkey Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\n",
                   "VARN_CMDLOG='" + root_.host("cmd.log") + "'");
    }
    std::vector<std::string> commands() const { return text_lines(root_.read("cmd.log")); }
    std::string floppy(const std::string& name) const { return root_.read("A/" + name); }
    bool on_floppy(const std::string& name) const { return std::filesystem::exists(root_.host("A/" + name)); }
    void clear_floppy() const
    {
        std::filesystem::remove_all(root_.host("A"));
        std::filesystem::create_directories(root_.host("A"));
    }
    uint16_t dos_date(const std::string& dos) const
    {
        dos_set_root(root_.path());
        uint16_t d = 0, t = 0;
        dos_get_ftime(dos.c_str(), &d, &t);
        return static_cast<uint16_t>(d ^ (t << 1));  // both in one figure
    }
};

TEST_F(util_act_session_test, FormatLinesByTypeAndMarkers)
{
    root_.write("A/OLD.CNC", "x");
    root_.write("C/DOS/FDOSDIST.ID", "");
    result r = utility("key F1\nwait 300\nkey F1\nwait 500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(commands(), (std::vector<std::string>{"FORMAT A: /F:1.44 /U /V:Q-Vantor"}));
    EXPECT_FALSE(on_floppy("OLD.CNC"));

    std::filesystem::remove(root_.host("cmd.log"));
    root_.write("C/DOS/FORMAT_A.BUG", "");
    r = utility("key F1\nwait 300\nkey F1\nwait 500\nkey F2\nwait 500\n");
    EXPECT_EQ(commands(), (std::vector<std::string>{"FORMAT A: /F:1.44 /U /Q /V:Q-Vantor",
                                                    "FORMAT A: /F:720 /U /Q /V:Q-Vantor"}));
}

TEST_F(util_act_session_test, ConfigurationBackupAndRestore)
{
    remove("VARN.PLC");
    // Backup F1: one line, the files that exist; its box takes the keys
    // for 3 seconds.
    result r = utility("key F3\nwait 300\nkey F1\nwait 3000\nkey Enter\nwait 2500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    std::vector<std::string> c = commands();
    ASSERT_EQ(c.size(), 1u);
    unsigned count = 0, segment = 0, paragraphs = 0;
    ASSERT_EQ(std::sscanf(c[0].c_str(), "ZPACK DATA=%x,%x,%x", &count, &segment, &paragraphs), 3) << c[0];
    int existing = 0;
    for (const char* f : {"VARN.CFG", "VARN.JOB", "VARN.PRM", "VARN.WCS"})
        existing += exists(f) ? 1 : 0;
    for (const auto& e : std::filesystem::directory_iterator(home())) {
        const std::string n = e.path().filename().string();
        for (const char* p : {"VARN.OL", "VARN.TL", "VARN.TTL", "VARN.HOM", "VARNCAMS.TXT", "VARNXMSG.TXT", "VARN.TCH"})
            existing += n == p ? 1 : 0;
        existing += (n.size() == 9 && n.rfind("VARN", 0) == 0 && n.substr(5) == ".TAB") ? 1 : 0;
        existing += n.rfind("VARN.M", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(count), existing);
    ASSERT_TRUE(on_floppy("CFG_ARC.CFP"));
    const std::string archive = floppy("CFG_ARC.CFP");

    // Restore F1 with VARN.WCS gone: back with its bytes and date.
    const std::string wcs = read("VARN.WCS");
    const uint16_t wcs_when = dos_date("C:\\VARN\\VARN.WCS");
    remove("VARN.WCS");
    std::filesystem::remove(root_.host("cmd.log"));
    r = utility("key F4\nwait 300\nkey F1\nwait 3500\n");
    EXPECT_EQ(commands(), (std::vector<std::string>{"ZUNPACK /O A:\\CFG_ARC.CFP C:\\VARN\\"}));
    EXPECT_EQ(read("VARN.WCS"), wcs);
    EXPECT_EQ(dos_date("C:\\VARN\\VARN.WCS"), wcs_when);
    EXPECT_NE(read("MSG_LOG.TXT").find("333 Config files restored"), std::string::npos);

    // One byte of a file's data changed: nothing restored, the line logged.
    std::string damaged = archive;
    damaged[damaged.size() - 5] = static_cast<char>(damaged[damaged.size() - 5] ^ 1);
    root_.write("A/CFG_ARC.CFP", damaged);
    remove("VARN.WCS");
    const std::string cfg = read("VARN.CFG");
    write("MSG_LOG.TXT", "");
    r = utility("key F4\nwait 300\nkey F1\nwait 500\nkey Enter\nwait 300\n");
    EXPECT_FALSE(exists("VARN.WCS"));
    EXPECT_EQ(read("VARN.CFG"), cfg);
    EXPECT_NE(read("MSG_LOG.TXT").find("333 Config files restored"), std::string::npos);
}

TEST_F(util_act_session_test, RestoreOfPlainFilesByTheSetsPatterns)
{
    root_.write("A/VARN.CFG", read("VARN.CFG"));
    root_.write("A/VARNX.TAB", "table");
    root_.write("A/VARN.M3", "m3");
    result r = utility("key F4\nwait 300\nkey F1\nwait 3500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    // VARNX.TAB and VARN.M3 through the set's patterns; the list is in
    // name order.
    EXPECT_EQ(commands(), (std::vector<std::string>{"ZUNPACK /O A:\\VARN.CFG C:\\VARN\\",
                                                    "ZUNPACK /O A:\\VARN.M3 C:\\VARN\\",
                                                    "ZUNPACK /O A:\\VARNX.TAB C:\\VARN\\"}));
    EXPECT_EQ(read("VARNX.TAB"), "table");
    EXPECT_EQ(read("VARN.M3"), "m3");

    // Without VARN.CFG on the floppy: nothing runs.
    clear_floppy();
    root_.write("A/VARNX.TAB", "table");
    std::filesystem::remove(root_.host("cmd.log"));
    utility("key F4\nwait 300\nkey F1\nwait 2500\n");
    EXPECT_TRUE(commands().empty());
}

TEST_F(util_act_session_test, ExportAndImportOfPartPrograms)
{
    write("NCFILES/P1.CNC", "G0 X1\r\n");
    write("NCFILES/P2.CNC", "G0 X2\r\n");
    // F5, F2: the selector; F2 marks every file, Enter copies.
    result r = utility("key F5\nwait 300\nkey F2\nwait 300\nkey F2\nkey Enter\nwait 2500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(floppy("NCFILES/P1.CNC"), "G0 X1\r\n");
    EXPECT_EQ(floppy("NCFILES/P2.CNC"), "G0 X2\r\n");
    EXPECT_EQ(dos_date("A:\\NCFILES\\P1.CNC"), dos_date("C:\\VARN\\NCFILES\\P1.CNC"));

    // Esc in the selector copies nothing.
    clear_floppy();
    utility("key F5\nwait 300\nkey F2\nwait 300\nkey Esc\nwait 300\n");
    EXPECT_FALSE(on_floppy("NCFILES/P1.CNC"));

    // A full floppy: no partial file.
    clear_floppy();
    run("UTILMENU", "wait 500\nkey F5\nwait 300\nkey F2\nwait 300\nkey F2\nkey Enter\nwait 2500\nkey Esc\nwait 300\nkey Esc\n",
        "VARN_FAULT=diskfull");
    EXPECT_FALSE(on_floppy("NCFILES/P1.CNC"));
    EXPECT_FALSE(on_floppy("NCFILES/P2.CNC"));

    // Import from a floppy without NCFILES: its files into NCFILES.
    clear_floppy();
    root_.write("A/NEW.CNC", "G0 X3\r\n");
    utility("key F5\nwait 300\nkey F1\nwait 300\nkey F2\nkey Enter\nwait 2500\n");
    EXPECT_EQ(read("NCFILES/NEW.CNC"), "G0 X3\r\n");
}

TEST_F(util_act_session_test, LogEraseAndExport)
{
    write("MSG_LOG.TXT", "one\r\ntwo\r\n");
    write("MSG_CNT.TXT", "counts\r\n");
    // F9, F1: the viewer; Shift+F2 answered no, then Esc.
    utility("key F9\nwait 300\nkey F1\nwait 300\nshot log.png\nkey Shift-F2\nwait 300\nkey n\nwait 300\nkey Esc\nwait 300\n");
    EXPECT_EQ(read("MSG_LOG.TXT").substr(0, 10), "one\r\ntwo\r\n");
    keep("log.png", "varn-log-view.png");
    // The export: its prompt, any key, both files with their dates (the
    // statistics are dated back; the exit writes both again afterwards).
    dos_set_root(root_.path());
    ASSERT_EQ(dos_set_ftime("C:\\VARN\\MSG_CNT.TXT", (20 << 9) | (5 << 5) | 6, (7 << 11) | (8 << 5) | 9), 0);
    const std::string counts = read("MSG_CNT.TXT");
    const uint16_t counts_when = dos_date("C:\\VARN\\MSG_CNT.TXT");
    utility("key F9\nwait 300\nkey F3\nwait 300\nkey Enter\nwait 300\nkey Enter\nwait 300\n");
    EXPECT_EQ(floppy("MSG_CNT.TXT"), counts);
    EXPECT_EQ(dos_date("A:\\MSG_CNT.TXT"), counts_when);
    const std::string log = floppy("MSG_LOG.TXT");
    EXPECT_EQ(read("MSG_LOG.TXT").substr(0, log.size()), log);
    EXPECT_EQ(log.rfind("one\r\ntwo\r\n", 0), 0u);
    // F1 at its prompt cancels.
    clear_floppy();
    utility("key F9\nwait 300\nkey F3\nwait 300\nkey F1\nwait 2500\n");
    EXPECT_FALSE(on_floppy("MSG_LOG.TXT"));
    // Shift+F2 answered yes empties the log.
    utility("key F9\nwait 300\nkey F1\nwait 300\nkey Shift-F2\nwait 300\nkey y\nwait 300\n");
    EXPECT_LT(read("MSG_LOG.TXT").size(), 200u);  // (the exit's own line comes after)
    EXPECT_EQ(read("MSG_LOG.TXT").find("one"), std::string::npos);
}

TEST_F(util_act_session_test, DigToCadWritesThePointListOrNothing)
{
    // Grid digitizing of two rows along Y.
    write("NCFILES/GRID.DIG", "; grid digitizing of GRID\r\n:GRAPH 0 0 1 1\r\nNO DATA\r\nX0.0000 Y0.0000 Z-0.1000\r\n"
                              "X0.0000 Y0.5000 Z-0.2000\r\nX0.5000 Y0.0000 Z-0.3000\r\nX0.5000 Y0.5000 Z-0.4000\r\n");
    result r = utility("key F5\nwait 300\nkey F5\nwait 300\nkey F2\nkey Enter\nwait 2500\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("NCFILES/GRID.DOC"),
              "0.0000 0.0000 -0.1000\r\n0.0000 0.5000 -0.2000\r\n\r\n0.5000 0.0000 -0.3000\r\n0.5000 0.5000 -0.4000\r\n");
    // The first two points differ in X, Y and Z: no .DOC.
    remove("NCFILES/GRID.DIG");
    remove("NCFILES/GRID.DOC");
    write("NCFILES/BAD.DIG", "X0 Y0 Z0\r\nX1 Y1 Z1\r\n");
    utility("key F5\nwait 300\nkey F5\nwait 300\nkey F2\nkey Enter\nwait 2500\n");
    EXPECT_FALSE(exists("NCFILES/BAD.DOC"));
}

}  // namespace
