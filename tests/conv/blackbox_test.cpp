// The built varnconv program, run in a temporary machine folder as an
// installer would run it: output, exit codes and the files it leaves.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "conv_fixture.h"

namespace {

// The program runs in its own process, so it shares only files, output and exit code with the
// test. Tables of the test process change only when a test fills them itself, for example through
// load_setup_file on the result.
class blackbox_test : public conv_test {
protected:
    // The catalogue is copied into the machine folder because the program looks for it there;
    // without it the output would be message keys instead of text.
    blackbox_test() { write("LANGUAGE.MSG", catalogue_file()); }
    static std::string catalogue_file()
    {
        std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Exit code and combined output of one run; the code is -1 when the program did not end by a
    // normal exit, which no expected code matches.
    struct result {
        int code;
        std::string out;
        bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
    };
    // Runs varnconv in C:\VARN of the machine root; fault is VARN_FAULT.
    result varnconv(const std::string& args, const std::string& fault = "")
    {
        // The output goes to the machine root, outside C:\VARN, so it does not mix with the files
        // the program reads and leaves there.
        const std::string out_file = root_.host("varnconv.out");
        // The paths are in single quotes, but args is inserted bare so that the shell splits "-ut
        // tl" into two arguments. The variables stand before the command and so apply to this one
        // run.
        std::string cmd = "cd '" + host("") + "' && VARN_ROOT='" + root_.path() + "'";
        if (!fault.empty())
            cmd += " VARN_FAULT='" + fault + "'";
        // 2>&1 follows the redirection to the file, so both output streams land in it; in the
        // reverse order the error stream would go to the test's own output.
        cmd += " '" VARNCONV_BIN "' " + args + " >'" + out_file + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, root_.read("varnconv.out")};
    }
};

TEST_F(blackbox_test, NoArgumentsGivesTheUsage)
{
    result r = varnconv("");
    EXPECT_EQ(r.code, 1);
    // The whole output is compared, so the catalogue line, the title and the order of the switches
    // are fixed as well.
    EXPECT_EQ(r.out,
              "// Reading LANGUAGE.MSG\n"
              "VARNCONV v. 8.23  Configuration file converter\n"
              "Usage:  VARNCONV <switch> where switch is:\n"
              "  -h or -?     Help\n"
              "  -cc [dro]    Create a default VARN.CFG file\n"
              "  -dc          Display VARN.CFG file on the screen\n"
              "  -dj          Display VARN.JOB file on the screen\n"
              "  -dp          Display VARN.PRM file on the screen\n"
              "  -dt          Display VARN.TTL or VARN.TL & VARN.OL files on the screen\n"
              "  -dw          Display VARN.WCS file on the screen\n"
              "  -ut [tl, ol] Update VARN.TL & VARN.OL to binary\n"
              "  -uc [cfg]    Update VARN.CFG to binary .CFG, .JOB, .PRM\n");
}

TEST_F(blackbox_test, InvalidSwitchesAndWords)
{
    result r = varnconv("-x");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.has("Invalid arguments.  Type VARNCONV -h for help.\n")) << r.out;
    // A word without a switch character ends with code 1, like an unknown switch. A known switch
    // with a bad word gives 2, and must not have created a file by then.
    EXPECT_EQ(varnconv("cc").code, 1);
    r = varnconv("-cc mill");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.has("Invalid argument after -cc")) << r.out;
    EXPECT_FALSE(exists("VARN.CFG"));
}

TEST_F(blackbox_test, CreateWritesAGoodSetupFile)
{
    result r = varnconv("-cc");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string cfg = read("VARN.CFG");
    // The 71 bytes of header text and 9 zero bytes make 80; 4060 bytes of data and a 2-byte check
    // value follow, 80 + 4060 + 2 = 4142.
    ASSERT_EQ(cfg.size(), 4142u);
    EXPECT_EQ(cfg.substr(0, 71), "VARN Omnipad-2 v. 8.23 setup file for MPX5 serial number ????????????\r\n");
    EXPECT_EQ(cfg.substr(71, 9), std::string(9, '\0'));
    uint16_t crc = 0;
    setup_crc(reinterpret_cast<const uint8_t*>(cfg.data()) + 80, 4060, &crc);
    // The check value is stored low byte first. The casts to uint8_t matter because char may be
    // signed, and a byte from 0x80 up would then spread its sign over the high half.
    EXPECT_EQ(crc, static_cast<uint16_t>(static_cast<uint8_t>(cfg[4140]) | static_cast<uint8_t>(cfg[4141]) << 8));
    // Axis records are 112 bytes long and begin with the label, so 80 + 3 * 112 = 416 is the label
    // of the fourth axis.
    EXPECT_EQ(cfg[80 + 3 * 112], 'B');
    // The file loads as a current set-up.
    ASSERT_EQ(load_setup_file(DIR), SETUP_LOAD_OK);
    EXPECT_STREQ(control_model, "Omnipad-2");
}

TEST_F(blackbox_test, CreateTheReadOutVariant)
{
    // Covers the slash form and capital letters, which must work like "-cc dro".
    ASSERT_EQ(varnconv("/CC DRO").code, 0);
    const std::string cfg = read("VARN.CFG");
    ASSERT_EQ(cfg.size(), 4142u);
    // The shorter model name ends the text at 63 characters, yet the data still begins at byte 80:
    // the zero fill takes up the difference.
    EXPECT_EQ(cfg.substr(0, 63), "VARN Q-1 v. 8.23 setup file for MPX5 serial number ????????????");
    EXPECT_EQ(cfg[80 + 3 * 112], 'N');
    ASSERT_EQ(load_setup_file(DIR), SETUP_LOAD_OK);
    EXPECT_DOUBLE_EQ(axis_table[0].motor_revs_per_unit, 9.1667);
    EXPECT_DOUBLE_EQ(axis_table[2].max_rate, 150.0);
    EXPECT_EQ(cfg_general.console, 0);
}

TEST_F(blackbox_test, ParameterAndCoordinateDumpsOfKnownFiles)
{
    // The files are written by the library in the test process and read by the program, so the
    // dump is checked against values known exactly.
    params({{5, 1.5}, {140, 2}, {199, -3}});
    save_parameter_file(DIR);
    // The first index is the coordinate system and the second the axis: [1][0] is X of G55,
    // printed in column #2. The rotation is kept in radians and shown in degrees, 0.5 * 180 / pi =
    // 28.6479.
    origin_table[1][0] = 1.25;
    rotation_table[1] = 0.5;
    save_wcs_file(DIR);
    result r = varnconv("-dp");
    ASSERT_EQ(r.code, 0) << r.out;
    // Parameters run down the columns in steps of 20, so number 5 opens the sixth row and 199
    // closes the last row of the second block.
    EXPECT_TRUE(r.has("VARN v. 8.23 parameters file\n"
                      "  00     0.0000|  20     0.0000|  40     0.0000|  60     0.0000|  80     0.0000\n"))
        << r.out;
    EXPECT_TRUE(r.has("\n  05     1.5000|  25     0.0000|  45     0.0000|  65     0.0000|  85     0.0000\n"));
    EXPECT_TRUE(r.has("\n 119     0.0000| 139     0.0000| 159     0.0000| 179     0.0000| 199    -3.0000\n\n"));
    r = varnconv("-dw");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("Axis    Origin    Origin    Origin    Origin    Origin    Origin\n"
                      "        #1(G54)   #2(G55)   #3(G56)   #4(G57)   #5(G58)   #6(G59)\n"
                      " X      0.00000    1.25000    0.00000    0.00000    0.00000    0.00000 \n"))
        << r.out;
    EXPECT_TRUE(r.has("CSR     0.0000   28.6479    0.0000    0.0000    0.0000    0.0000 \n\n"));
}

TEST_F(blackbox_test, UpdateConvertsTheOldTextFiles)
{
    write("VARN.TL", text_tl());
    write("VARN.OL", text_ol());
    write("VARN.CFG", text_cfg());
    // Without a word after it, -ut converts both the tool and the offset file; -uc makes three
    // files out of the one text set-up. The originals must survive byte for byte in the backups.
    result r = varnconv("-ut");
    ASSERT_EQ(r.code, 0) << r.out;
    r = varnconv("-uc");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read("VARNTL.BAK"), text_tl());
    EXPECT_EQ(read("VARNOL.BAK"), text_ol());
    EXPECT_EQ(read("VARNCFG.BAK"), text_cfg());
    EXPECT_EQ(read("VARN.TL").size(), 8080u);
    EXPECT_EQ(read("VARN.OL").size(), 1640u);
    EXPECT_EQ(read("VARN.CFG").size(), 4142u);
    EXPECT_EQ(read("VARN.JOB").size(), 8935u);
    EXPECT_EQ(read("VARN.PRM").size(), 1970u);
    r = varnconv("-dt");
    ASSERT_EQ(r.code, 0) << r.out;
    // Tool 200 has H 201 - 200 = 1, so the length shown is offset 1, 0.1, and not the 0.200 of its
    // own number. The diameter comes from D200, which is 1.
    EXPECT_TRUE(r.has("\n200    0.1000    1.0000 H001   D200   Off    Off         0 tool 200\n")) << r.out;
}

TEST_F(blackbox_test, AFailedTargetLeavesEveryFileAsItWas)
{
    write("VARN.CFG", text_cfg());
    write("VARN.JOB", "job before");
    write("VARN.PRM", "parameters before");
    // The fault hits one of three targets. The set-up and job files must then also be back to
    // their old content, and no backup may remain to block the next run.
    result r = varnconv("-uc", "write=VARN.PRM");
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(r.has("Could not save VARN.PRM")) << r.out;
    EXPECT_EQ(read("VARN.CFG"), text_cfg());
    EXPECT_EQ(read("VARN.JOB"), "job before");
    EXPECT_EQ(read("VARN.PRM"), "parameters before");
    EXPECT_FALSE(exists("VARNCFG.BAK") || exists("VARNJOB.BAK") || exists("VARNPRM.BAK"));

    write("VARN.TL", text_tl());
    // With "tl" only the tool file is converted, so no offset file is needed here.
    r = varnconv("-ut tl", "diskfull");
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(read("VARN.TL"), text_tl());
    EXPECT_FALSE(exists("VARNTL.BAK"));
}

TEST_F(blackbox_test, AnExistingBackupStopsBeforeAnythingChanges)
{
    write("VARN.TL", text_tl());
    write("VARNTL.BAK", "older backup");
    // A backup may be the last copy of an old file, so the run stops with code 7 rather than
    // replace it, and the source stays text.
    result r = varnconv("-UT TL");
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(r.has("The backup file VARNTL.BAK already exists.\nRemove or rename it, then run VARNCONV again.\n"))
        << r.out;
    EXPECT_EQ(read("VARN.TL"), text_tl());
    EXPECT_EQ(read("VARNTL.BAK"), "older backup");
}

TEST_F(blackbox_test, WithoutTheCatalogueKeysPrintAsTheyAre)
{
    // There is no VARN.JOB in the folder either, so the job error keys follow the catalogue
    // failure. The one line in plain words is the one that reports the missing catalogue.
    dos_remove("LANGUAGE.MSG");
    result r = varnconv("-dj");
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(r.has("VARNCONV: Unable to load language file LANGUAGE.MSG\n@PROGRAM_TITLE_FMT\n")) << r.out;
    EXPECT_TRUE(r.has("@OPEN_ERROR_LOADING_JOB_MESSAGE\n@COULD_NOT_LOAD_JOB_FILE_MSG\n")) << r.out;
}

}  // namespace
