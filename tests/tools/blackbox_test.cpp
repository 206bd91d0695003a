// The built programs from outside, as a batch file runs them: the host's
// working folder in the machine folder, the machine root in VARN_ROOT.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/le_at.h"
#include "support/prepared_machine.h"
#include "support/run_program.h"
#include "tools_fixture.h"

namespace {

// Each call of sh starts a new process, so the steps of a test share nothing but the files under
// the machine folder; what one program writes there is what the next one finds.
class tools_blackbox : public tools_test {
protected:
    // Runs "prog args" in C:\VARN of the machine folder; the exit code, the output in *text.
    int sh(const std::string& command, const std::string& env = "", std::string* text = nullptr)
    {
        // The folders are put in single quotes but the command is pasted as it is, so a caller
        // quotes an argument that holds a backslash or a star. The && keeps the program from
        // starting in a wrong folder when cd fails, and 2>&1 brings error messages into the same
        // text as normal output.
        std::string line = "cd '" + root.host("C/VARN") + "' && VARN_ROOT='" + root.path() + "' " + env + " " +
                           TOOLS_BIN_DIR + "/" + command + " 2>&1";
        // A null pipe skips the read loop and leaves the status at -1.
        FILE* p = popen(line.c_str(), "r");
        std::string got;
        char buf[512];
        // The pipe is read to its end before pclose, since a program with much output would
        // otherwise meet a closed pipe. Output may arrive in pieces, so each piece is appended
        // with its own length.
        for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            got.append(buf, n);
        // pclose gives a wait status, not an exit code, so it is unpacked below. The result -1
        // lies outside 0 to 255 and can't be mistaken for a code the program returned.
        int st = p ? pclose(p) : -1;
        if (text)
            *text = got;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

// The codes are 0 for enough room, 1 for too little, 2 for arguments that can't be read and 3 for
// a drive whose free space can't be had.
TEST_F(tools_blackbox, DiskroomExitCodes)
{
    std::string text;
    EXPECT_EQ(sh("diskroom C: 0"), 0);
    EXPECT_EQ(sh("diskroom 1 5", "", &text), 2);
    EXPECT_EQ(text, "Error in arguments. The format of the command is:\n  DISKROOM  <drive-letter> <megs-needed>\n");
    // A letter after the number, two drive letters, and 4294967296, which is 2 to the 32nd and
    // would wrap to 0 in 32 bits, a need that any drive meets.
    for (const char* args : {"C 5X", "CC 5", "C 4294967296"}) {
        EXPECT_EQ(sh(std::string("diskroom ") + args, "", &text), 2) << args;
        EXPECT_EQ(text, "Error in arguments. The format of the command is:\n  DISKROOM  <drive-letter> <megs-needed>\n");
    }
    EXPECT_EQ(sh("diskroom", ""), 2);
    EXPECT_EQ(sh("diskroom Q 1", "", &text), 3);
    EXPECT_EQ(text, "Error in getdfree() call\n");
    // 104752742 bytes are 104858 short of 100 times 1048576, so 99 whole megabytes are free: a
    // need of 100 fails and one of 99 passes.
    EXPECT_EQ(sh("diskroom C 100", "VARN_FAULT=free=C:104752742"), 1);
    EXPECT_EQ(sh("diskroom C 99", "VARN_FAULT=free=C:104752742"), 0);
}

TEST_F(tools_blackbox, SetjobAndCamsupd)
{
    std::string text;
    // /S without its folder is no valid command, so the usage text comes with exit code 1; only
    // its first line is compared.
    EXPECT_EQ(sh("setjob /S", "", &text), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "SETJOB v. 8.23 - Set current CNC job");
    // SETJOB changes a job file that is already there, so one is written before the program is
    // named.
    write_job("C:\\VARN\\");
    root.write("C/CAMOUT/A.CNC", "0123456789");
    EXPECT_EQ(sh("setjob /R /O 'C:\\CAMOUT'"), 0);
    // One file in the output folder makes one record of 92 bytes.
    EXPECT_EQ(root.read("C/VARN/SETJOB.MEM").size(), 92u);
    root.write("C/VARN/NCFILES/E2E.CNC", "M2\r\n");
    EXPECT_EQ(sh("setjob 'C:\\VARN\\NCFILES\\E2E.CNC'"), 0);
    std::string job = root.read("C/VARN/VARN.JOB");
    // The program name starts at byte 40 and ends at its NUL, so reading from c_str() + 40 drops
    // whatever follows it in the field.
    EXPECT_EQ(std::string(job.c_str() + 40), "C:\\VARN\\NCFILES\\E2E.CNC");
    // The 16-bit number at byte 120 follows the 80 bytes of the name; setting a job leaves it at
    // 0.
    EXPECT_EQ(i16_at(job, 120), 0);

    root.write("C/VARN/VARNCAMS.TXT", "CAM1:Example\r\n cam1\r\nCAM2:Other\r\n other\r\n");
    // The quotes keep the shell from expanding the star, which CAMSUPD itself must see. The header
    // goes together with the indented line below it.
    EXPECT_EQ(sh("camsupd /D 'CAM1:*'"), 0);
    EXPECT_EQ(root.read("C/VARN/VARNCAMS.TXT"), "CAM2:Other\r\n other\r\n");
    EXPECT_EQ(sh("camsupd", "", &text), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "CAMSUPD v. 8.23 - Velmar VARNCAMS.TXT update utility");
}

TEST_F(tools_blackbox, Varnedit)
{
    EXPECT_EQ(sh("varnedit"), 1);  // no VARN.JOB: nothing runs
    write_job("C:\\VARN\\", "C:\\VARN\\NCFILES\\PART1.CNC");
    // The batch file echoes its first argument, which shows what VARNEDIT took from the job file
    // and handed on.
    root.write("C/VARN/VARNEDIT.BAT", "@ECHO OFF\r\nECHO arg=%1\r\n");
    std::string text;
    EXPECT_EQ(sh("varnedit", "", &text), 0);
    EXPECT_EQ(text, "arg=C:\\VARN\\NCFILES\\PART1.CNC\n");
}

// The companion programs in C:\VARN of a machine folder prepared as `make
// run` prepares it, each argument one word of the command line.
class machine_blackbox : public prepared_machine_test {
protected:
    // Runs a built program; the exit code, its output in *text.
    int run(const std::string& program, const std::vector<std::string>& args, std::string* text = nullptr,
            const std::string& env = "")
    {
        // Single quotes around each word pass backslashes, stars and dollar signs unchanged. An
        // argument that itself holds a single quote would end its word early, so the tests give
        // none.
        std::string line = "cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() + "' " + env + " '" +
                           TOOLS_BIN_DIR + "/" + program + "'";
        for (const std::string& a : args)
            line += " '" + a + "'";
        int code = -1;
        std::string got = run_command_output(line + " 2>&1", &code);
        if (text)
            *text = got;
        return code;
    }
    int plcsave(std::string* text) { return run("plcsave", {}, text); }
    // The time is given by hand, so which file counts as newest doesn't depend on how fast the
    // test runs.
    void put(const std::string& rel, const std::string& bytes, long at) const { put_file_at(root_, rel, bytes, at); }
    std::string job() const { return root_.read("C/VARN/VARN.JOB"); }
    // A job file of 120 bytes or less gives an empty name, so a damaged file fails the comparison
    // instead of being read past its end.
    static std::string job_program(const std::string& job) { return job.size() > 120 ? job.c_str() + 40 : ""; }
};

// The steps build on one another: the job file, the files in CAMOUT and SETJOB.MEM carry over from
// one to the next, so moving a step changes what the later ones find.
TEST_F(machine_blackbox, Setjob)
{
    std::string text;
    // Two names, a request for help, and /S without its folder all end in the usage text. The
    // first list spells out its type because the loop can't deduce one from bare braces alone.
    for (std::vector<std::string> args : {std::vector<std::string>{"a.cnc", "b.cnc"}, {"/?"}, {"/S"}}) {
        EXPECT_EQ(run("setjob", args, &text), 1) << args[0];
        EXPECT_EQ(text.substr(0, text.find('\n')), "SETJOB v. 8.23 - Set current CNC job") << args[0];
    }

    // Another setup folder: its VARN.JOB, not the home folder's.
    std::filesystem::create_directories(root_.host("C/SETUP"));
    // The setup folder gets a job file of its own, as SETJOB loads the existing one before it
    // changes it.
    std::filesystem::copy_file(root_.host("C/VARN/VARN.JOB"), root_.host("C/SETUP/VARN.JOB"));
    const std::string home_job = job();
    root_.write("C/VARN/PROG", "M2\r\n");
    // The name is looked up in the current folder C:\VARN, not in the setup folder, and is stored
    // in capitals with its full path.
    EXPECT_EQ(run("setjob", {"/S", "C:\\SETUP", "prog"}), 0);
    std::string setup = root_.read("C/SETUP/VARN.JOB");
    EXPECT_EQ(job_program(setup), "C:\\VARN\\PROG");
    EXPECT_EQ(i16_at(setup, 120), 0);
    EXPECT_EQ(job(), home_job);

    // A sample program by its name from the home folder; a missing file
    // refused, VARN.JOB as it was.
    EXPECT_EQ(run("setjob", {"NCFILES\\DRILL.CNC"}), 0);
    EXPECT_EQ(job_program(job()), "C:\\VARN\\NCFILES\\DRILL.CNC");
    // This copy already holds DRILL.CNC, so the comparison after the refused name also shows that
    // the earlier choice survives.
    const std::string set = job();
    EXPECT_EQ(run("setjob", {"NOSUCH.CNC"}, &text), 1);
    EXPECT_EQ(text, "SETJOB: could not find C:\\VARN\\NOSUCH.CNC\n");
    EXPECT_EQ(job(), set);

    // /R remembers the output folder's files, record by record.
    put("C/CAMOUT/A.CNC", "0123456789", 100);
    put("C/CAMOUT/B.CNC", "b", 200);
    EXPECT_EQ(run("setjob", {"/R", "/O", "C:\\CAMOUT"}), 0);
    std::string mem = root_.read("C/VARN/SETJOB.MEM");
    // Two files of 92 bytes each. The assertion stops the test here, because the next line reads
    // inside the first record.
    ASSERT_EQ(mem.size(), 184u);
    expect_list_record(mem, 0, "C:\\CAMOUT\\A.CNC", 10);

    // Nothing new: VARN.JOB byte for byte.
    const std::string before = job();
    // Both files still agree with their records, so there is no candidate; that is a success with
    // exit code 0, not an error.
    EXPECT_EQ(run("setjob", {"/N", "/O", "C:\\CAMOUT"}), 0);
    EXPECT_EQ(job(), before);
    // A new C.CNC, B.CNC changed later, an empty new file later still: B.CNC.
    put("C/CAMOUT/C.CNC", "c", 300);
    // B.CNC is in the remembered list, but its time and size have changed, so it counts as new
    // again; at 400 it beats C.CNC at 300.
    put("C/CAMOUT/B.CNC", "bb", 400);
    // At 500 this is the latest file, so it would win if empty files were not passed over.
    put("C/CAMOUT/E.CNC", "", 500);
    EXPECT_EQ(run("setjob", {"/N", "/O", "C:\\CAMOUT"}), 0);
    EXPECT_EQ(job_program(job()), "C:\\CAMOUT\\B.CNC");
    EXPECT_EQ(i16_at(job(), 120), 0);

    // Without the remembered list: the newest non-empty file, never the empty one.
    std::filesystem::remove(root_.host("C/VARN/SETJOB.MEM"));
    // With the list gone, old files are candidates too. C.CNC moves to 450, ahead of B.CNC at 400,
    // so the answer differs from the one above; E.CNC at 500 is still empty.
    put("C/CAMOUT/C.CNC", "cc", 450);
    EXPECT_EQ(run("setjob", {"/N", "/O", "C:\\CAMOUT"}, &text), 0);
    // The missing list is reported but doesn't stop the run, so the message is searched for among
    // the other output.
    EXPECT_NE(text.find("SETJOB: could not open C:\\VARN\\SETJOB.MEM\n"), std::string::npos) << text;
    EXPECT_EQ(job_program(job()), "C:\\CAMOUT\\C.CNC");

    // /D takes in the sub-folders.
    put("C/CAMOUT/SUB/D.CNC", "d", 600);
    EXPECT_EQ(run("setjob", {"/R", "/D", "/O", "C:\\CAMOUT"}), 0);
    mem = root_.read("C/VARN/SETJOB.MEM");
    bool listed = false;
    // Each record begins with its path, ended by a NUL, so the walk goes in steps of 92 bytes; the
    // bound leaves out a last piece shorter than a record.
    for (size_t at = 0; at + 92 <= mem.size(); at += 92)
        listed = listed || std::string(mem.c_str() + at) == "C:\\CAMOUT\\SUB\\D.CNC";
    EXPECT_TRUE(listed);
}

TEST_F(machine_blackbox, Camsupd)
{
    // An entry is a header of the form key:title at the left edge, followed by command lines that
    // begin with a space.
    const std::string k_cams =
        "CAM1:Example CAM system\r\n setjob /r\r\n cd \\cam1\r\n cam1\r\nCAM2:Other\r\n other\r\n";
    const std::string k_cam1_body = " setjob /r\r\n cd \\cam1\r\n cam1\r\n";
    const std::string k_cam2 = "CAM2:Other\r\n other\r\n";
    // A command line of 200 characters, the space included, is accepted and must come through
    // whole.
    const std::string k_long = " " + std::string(199, 'L') + "\r\n";
    // A header of 150 characters is one over the longest that is taken.
    const std::string k_header150 = std::string(150, 'H') + "\r\n";
    root_.write("C/VARN/NEW.BAT", "new1\r\nnew2\r\n");
    struct row {
        std::string before;  // "" no file
        std::vector<std::string> args;
        int code;
        std::string after;   // "" no file
        std::string text;    // the output's start
    } rows[] = {
        {k_cams, {"/D", "CAM1:*"}, 0, k_cam2, ""},
        {k_cams, {"/D", "NOPE"}, 0, k_cams, ""},
        {k_cams, {"/R", "CAM1:*", "*:Newtitle"}, 0, "CAM1:Newtitle\r\n" + k_cam1_body + k_cam2, ""},
        {k_cams, {"/R", "CAM1:*", "CAMSYS12:X"}, 0, "CAMSYS:X\r\n" + k_cam1_body + k_cam2, ""},
        {k_cams, {"/I", "/R", "cam1:*", "*:T"}, 0, "CAM1:T\r\n" + k_cam1_body + k_cam2, ""},
        {k_cams, {"/R", "CAM1:*", "*:*", "new.bat"}, 0, "CAM1:Example CAM system\r\n new1\r\n new2\r\n" + k_cam2, ""},
        {"", {"/A", "NEW:New CAM", "new.bat"}, 0, "NEW:New CAM\r\n new1\r\n new2\r\n", ""},
        {k_header150 + k_cams, {"/R", "CAM1:*", "*:T"}, 1, k_header150 + k_cams, "CAMSUPD:  line 1 too long\n"},
        {"CAM1:One\r\n" + k_long + k_cam2, {"/D", "CAM2:*"}, 0, "CAM1:One\r\n" + k_long, ""},
        {k_cams, {}, 1, k_cams, "CAMSUPD v. 8.23 - Velmar VARNCAMS.TXT update utility\n"},
    };
    // Each row sets up its own file, so the order of the rows doesn't matter and one can be added
    // anywhere.
    for (const row& r : rows) {
        // Removed first, so that a row with an empty "before" really starts without a CAM file; /A
        // must then create it.
        std::filesystem::remove(root_.host("C/VARN/VARNCAMS.TXT"));
        if (!r.before.empty())
            root_.write("C/VARN/VARNCAMS.TXT", r.before);
        std::string text;
        std::string what = r.args.empty() ? "(none)" : r.args[0] + " " + r.args.back();
        EXPECT_EQ(run("camsupd", r.args, &text), r.code) << what;
        EXPECT_EQ(root_.read("C/VARN/VARNCAMS.TXT"), r.after) << what;
        // Only the start is compared; a row with an empty text therefore accepts whatever is
        // printed.
        EXPECT_EQ(text.substr(0, r.text.size()), r.text) << what;
        // The work file must be gone after a failed update as well as after a good one.
        EXPECT_FALSE(root_.exists("C/VARN/VARNCAMS.TMP")) << what;
    }

    // A read-only CAM file is left alone.
    root_.write("C/VARN/VARNCAMS.TXT", k_cams);
    ::chmod(root_.host("C/VARN/VARNCAMS.TXT").c_str(), 0444);
    std::string text;
    EXPECT_EQ(run("camsupd", {"/D", "CAM1:*"}, &text), 1);
    EXPECT_NE(text.find("is not readable/writable"), std::string::npos) << text;
    EXPECT_EQ(root_.read("C/VARN/VARNCAMS.TXT"), k_cams);
}

TEST_F(machine_blackbox, Varnedit)
{
    root_.write("C/VARN/VARNEDIT.BAT", "@ECHO OFF\r\nECHO arg=%1\r\n");
    // The first 40 bytes come from the prepared job file and stay as they are; the rows change
    // only what follows them.
    const std::string k_head = root_.read("C/VARN/VARN.JOB").substr(0, 40);
    // 16 characters of folder, 60 of name and 4 of extension make 80, which fills the name field
    // and leaves no byte for a NUL.
    const std::string p80 = "C:\\VARN\\NCFILES\\" + std::string(60, 'P') + ".CNC";
    struct row {
        // Lengths are given where a row holds a NUL, since a string built from the bare literal
        // would stop before it.
        std::string field;  // the bytes from offset 40
        std::string text;
    } rows[] = {
        {std::string("C:\\VARN\\NCFILES\\PART1.CNC\0", 26), "arg=C:\\VARN\\NCFILES\\PART1.CNC\n"},
        {p80 + "XYZ", "arg=" + p80 + "\n"},  // 80 characters without their NUL: whole
        {std::string("$(touch${IFS}X);`touch${IFS}Y`\0", 32), "arg=$(touch${IFS}X);`touch${IFS}Y`\n"},
    };
    for (const row& r : rows) {
        // The files written here may end before byte 120, and VARNEDIT must still find the name in
        // them.
        root_.write("C/VARN/VARN.JOB", k_head + r.field);
        std::string text;
        EXPECT_EQ(run("varnedit", {}, &text), 0) << r.text;
        EXPECT_EQ(text, r.text);
    }
    // If a shell had expanded the third name, its touch commands would have left these files in
    // the current folder.
    EXPECT_FALSE(root_.exists("C/VARN/X"));
    EXPECT_FALSE(root_.exists("C/VARN/Y"));

    // Without VARN.JOB nothing runs.
    std::filesystem::remove(root_.host("C/VARN/VARN.JOB"));
    std::string text;
    EXPECT_EQ(run("varnedit", {}, &text), 1);
    // The exit code alone doesn't show that the batch file stayed unstarted; the absent echo does.
    EXPECT_EQ(text.find("arg="), std::string::npos) << text;
}

TEST_F(machine_blackbox, CopiesTheInstalledSourceToTheFloppy)
{
    // The prepared folder's PLC program, compiled by plcbuild from C:\PLC\VARN.SRC.
    ASSERT_NE(root_.read("C/VARN/VARN.PLC").find("; Source file: C:\\PLC\\VARN.SRC\r\n"), std::string::npos);
    // Read before the copy, so the comparison is with the source as it was installed.
    const std::string k_source = root_.read("C/PLC/VARN.SRC");
    ASSERT_FALSE(k_source.empty());
    // The folder A is the floppy drive: while it exists there is a disk in it. The next check
    // makes sure that the copy found later is a new one.
    ASSERT_TRUE(root_.exists("A"));
    ASSERT_FALSE(root_.exists("A/VARN.SRC"));
    std::string text;
    // PLCSAVE ends with 1 after a good copy as well as after the failures below, so the printed
    // text and the file on A: tell the cases apart.
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "        1 file(s) copied\n");
    EXPECT_EQ(root_.read("A/VARN.SRC"), k_source);

    // The name after the last backslash, always from C:\PLC.
    root_.write("C/VARN/VARN.PLC", "; PLC program\r\n; Source file: C:\\PROJ\\MAIN.SRC\r\nFF\r\n");
    // The header names C:\PROJ, but the file is put in C:\PLC alone; the copy succeeds only if the
    // folder in the header is ignored.
    root_.write("C/PLC/MAIN.SRC", "main\r\n");
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "        1 file(s) copied\n");
    EXPECT_EQ(root_.read("A/MAIN.SRC"), "main\r\n");

    // No floppy in the drive: the copy's error line, and nothing on A:.
    std::filesystem::remove_all(root_.host("A"));
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "File creation error - a:\\MAIN.SRC\n");
    // A failed copy must not create the drive's folder, or the next run would find a disk there.
    EXPECT_FALSE(root_.exists("A"));

    // Without VARN.PLC there is no source name to look up, so the run ends with its own message
    // before any copy.
    std::filesystem::remove(root_.host("C/VARN/VARN.PLC"));
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "\nvarn.plc file not found\n");
}

}  // namespace
