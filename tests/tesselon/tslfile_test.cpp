// tslfile run in a machine folder prepared as `make run` prepares it, as a
// new user would run it, on part files the tests write from the stored
// layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/prepared_machine.h"
#include "shared/config/varnsett.h"
#include "support/text_lines.h"
#include "tesselon/tsl_fixture.h"

namespace {

namespace fs = std::filesystem;

// The sample part: Header, Rapid, Linear with its feed, Comment, a Repeat
// of block 30 and End of Program, with their points.
std::string sample_part()
{
    // Each point is the end of one operation and the start of the next, so the stored chain runs
    // home, above, down, copied and back to home height. TSL_Z_HOME is listed as 100000.0000.
    const tsl_point home{0, 0, TSL_Z_HOME}, above{1, 2, 0.1}, down{1, 2, -0.5};
    std::string ops;
    ops += stored_op(OP_HEADER, rec_bytes(172).text(TF_HEADER_NAME, "SAMPLE").i32(TF_HEADER_DAY, 731757)
                                    .text(TF_HEADER_DATE_TEXT, "25-Jun-2004").b,
                     false, {}, home);
    ops += stored_op(OP_RAPID, rec_bytes(104).f64(TF_RAPID_END_X, 1).f64(TF_RAPID_END_Y, 2).f64(TF_RAPID_END_Z, 0.1).b,
                     false, home, above);
    // X and Y are flagged incremental with a stored value of 0, so the Linear stays at 1, 2 and
    // moves in Z alone, to the absolute -0.5.
    ops += stored_op(OP_LINEAR, rec_bytes(116).f64(TF_LINEAR_END_Z, -0.5).u8(TF_LINEAR_INC_X, 1).u8(TF_LINEAR_INC_Y, 1)
                                    .f64(TF_LINEAR_FEED, 20).i16(TF_LINEAR_FEED_MODE, 1).b,
                     false, above, down);
    ops += stored_op(OP_COMMENT, rec_bytes(41).text(0, "FIRST CUT").b, false, down, down);
    // The Repeat ends where its last copy of block 30 ends; its plunge rate
    // sets the modal one (none was set before).
    const tsl_point copied{5, 2, -0.5};
    // The end of the Repeat follows from its fields: block 30 ends at X 1, and two copies of 2
    // each give 1 + 2 * 2 = 5.
    ops += stored_op(OP_REPEAT, rec_bytes(173).i16(TF_REPEAT_START_BLOCK, 30).i16(TF_REPEAT_END_BLOCK, 30)
                                    .f64(TF_REPEAT_INCREMENT_X, 2).i16(TF_REPEAT_COPIES, 2)
                                    .i16(TF_REPEAT_PLUNGE_MODE, 1).b,
                     false, down, copied);
    ops += stored_op(OP_END_PROGRAM, "", false, copied, {5, 2, TSL_Z_HOME});
    // The stored points must agree with what the program computes on reading, because the tests
    // compare a copy of this file with it byte for byte.
    return part_file("81", ops);
}

// Runs tslfile as a separate process for each call, so a test and the program share nothing but
// the files below root_. Any parameter, tool or part a test sets must therefore be saved to a file
// before run, and results come back through out.txt and the files written.
class TslFile : public prepared_machine_test {
protected:
    std::string home() const { return root_.host("C/VARN"); }
    // Runs tslfile in the home folder; its lines in out; the exit status.
    int run(const std::string& args, const std::string& env = "")
    {
        // Single quotes keep the shell from eating the backslashes of machine paths, which is why
        // callers quote them inside args too. The env text comes after the fixed assignments, so
        // it can add a variable or override one of them.
        const std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() +
                                "' VARN_FRONT=headless VARN_CARD=none " + env + " '" TSLFILE_PATH "' " + args +
                                " > out.txt 2> err.txt";
        // std::system returns a wait status, not the exit code, so it has to be unpacked with the
        // W macros below.
        const int rc = std::system(cmd.c_str());
        out = text_lines(root_.read("C/VARN/out.txt"));
        // The -1 stands for a shell that did not exit normally; it cannot be mistaken for the 0 or
        // 2 that the tests expect.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // A file of the machine root by its path below it ("C/PARTS/A.TSL").
    void put(const std::string& rel, const std::string& bytes) { root_.write(rel, bytes); }
    std::string get(const std::string& rel) { return root_.read(rel); }
    std::vector<std::string> folder(const std::string& rel)
    {
        // Directory order is unspecified, so the names are sorted before they are returned and can
        // be compared with a fixed list.
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(root_.host(rel)))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // Standard output of the latest run. The next run replaces it, so a test checks or copies
    // these lines before it calls run again.
    std::vector<std::string> out;
};

TEST_F(TslFile, ListsAndCopiesAPart)
{
    put("C/PARTS/SAMPLE.TSL", sample_part());
    ASSERT_EQ(run("list 'C:\\PARTS\\SAMPLE.TSL'"), 0);
    // Blocks are numbered in steps of 10, and the start of a line repeats the end of the line
    // before it. The Repeat alone carries refs, here 30 30 for its first and last block.
    EXPECT_EQ(out, (std::vector<std::string>{
                       "N0010 type 25 start 0.0000 0.0000 0.0000 end 0.0000 0.0000 100000.0000 'Header'",
                       "N0020 type 1 start 0.0000 0.0000 100000.0000 end 1.0000 2.0000 0.1000 'Rapid'",
                       "N0030 type 2 start 1.0000 2.0000 0.1000 end 1.0000 2.0000 -0.5000 'Line'",
                       "N0040 type 4 start 1.0000 2.0000 -0.5000 end 1.0000 2.0000 -0.5000 'Comment'",
                       "N0050 type 32 start 1.0000 2.0000 -0.5000 end 5.0000 2.0000 -0.5000 refs 30 30 'Repeat'",
                       "N0060 type 26 start 5.0000 2.0000 -0.5000 end 5.0000 2.0000 100000.0000 'End Prog'",
                   }));
    // A copy in another folder under the same name, and a copy of the copy.
    fs::create_directories(root_.host("C/COPY"));
    ASSERT_EQ(run("copy 'C:\\PARTS\\SAMPLE.TSL' 'C:\\COPY\\SAMPLE.TSL'"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"result 0"});
    // Comparing all the bytes covers the preamble with its checksum as well as the points and
    // records of the operations.
    EXPECT_EQ(get("C/COPY/SAMPLE.TSL"), sample_part());
    // (The Header takes the part file's name: the copies keep the name.)
    fs::create_directories(root_.host("C/AGAIN"));
    // Reading back what the program itself wrote shows that a copy is a valid source, with no
    // change building up from one save to the next.
    ASSERT_EQ(run("copy 'C:\\COPY\\SAMPLE.TSL' 'C:\\AGAIN\\SAMPLE.TSL'"), 0);
    EXPECT_EQ(get("C/AGAIN/SAMPLE.TSL"), sample_part());
    // The first operation alone, an End of Program added.
    ASSERT_EQ(run("list 'C:\\PARTS\\SAMPLE.TSL' 1"), 0);
    // The count of 1 keeps the Header; the added End of Program makes the second line. It starts
    // where the Header ended, at home height, so its start and end are equal.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].substr(0, 14), "N0010 type 25 ");
    EXPECT_EQ(out[1], "N0020 type 26 start 0.0000 0.0000 100000.0000 end 0.0000 0.0000 100000.0000 'End Prog'");
    // Only the header text, the version, 0x1A and the checksum.
    put("C/PARTS/EMPTY.TSL", part_file("81", ""));
    // With no operations stored, both the Header and the End of Program are supplied on reading.
    ASSERT_EQ(run("list 'C:\\PARTS\\EMPTY.TSL'"), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0].find("'Header'"), std::string::npos);
    EXPECT_NE(out[1].find("'End Prog'"), std::string::npos);
    // Bad arguments.
    EXPECT_EQ(run(""), 2);
    // Exit status 2 is for a command line that cannot be used. Failed reads and saves in the tests
    // below exit with 0 and are told apart by their output lines.
    EXPECT_EQ(run("list"), 2);
    // The source exists and is readable, so the unknown action twist is what fails here, and no
    // target file may be left behind.
    EXPECT_EQ(run("edit 'C:\\PARTS\\SAMPLE.TSL' 'C:\\PARTS\\X.TSL' twist:40"), 2);
    EXPECT_FALSE(root_.exists("C/PARTS/X.TSL"));
}

TEST_F(TslFile, DamagedFilesAreKeptAside)
{
    std::string damaged = sample_part();
    // Offset 100 lies beyond the 32 bytes of preamble, so the flipped bit leaves the stored
    // checksum as it was and makes the contents disagree with it.
    damaged[100] ^= 0x01;  // after the checksum
    const std::string kept_line =
        "error: Program damaged\\nBAD.TSL could not be read and was kept as BADTSL.BAD";
    // Peeking at the first operation leaves the file in place.
    put("C/PARTS/BAD.TSL", damaged);
    // This has to run before the full list, which moves the file away.
    ASSERT_EQ(run("list 'C:\\PARTS\\BAD.TSL' 1"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"error: Program damaged"});
    EXPECT_EQ(get("C/PARTS/BAD.TSL"), damaged);
    // A full read renames the file: the dot is dropped and .BAD added, so BAD.TSL becomes
    // BADTSL.BAD. The message has a literal backslash and n between its two parts, which keeps it
    // one line of output.
    ASSERT_EQ(run("list 'C:\\PARTS\\BAD.TSL'"), 0);
    EXPECT_EQ(out, std::vector<std::string>{kept_line});
    EXPECT_FALSE(root_.exists("C/PARTS/BAD.TSL"));
    EXPECT_EQ(get("C/PARTS/BADTSL.BAD"), damaged);
    // A 5.00 file cut inside its last record.
    const std::string cut = part_file("5.00", stored_op(OP_LINEAR, std::string(59, '\0'), true) +
                                                  stored_op(OP_LINEAR, std::string(59, '\0'), true))
                                .substr(0, 25 + 4 + 1 + 120 + 40);
    // The 190 bytes left are 30 of preamble (25 of text, 4 of version and the 0x1A), 120 for the
    // first operation and 40 of the second.
    put("C/PARTS/CUT.TSL", cut);
    ASSERT_EQ(run("list 'C:\\PARTS\\CUT.TSL'"), 0);
    // The message differs from that of the flipped bit, but the file is kept aside in the same
    // way, with its bytes unchanged.
    EXPECT_EQ(out, std::vector<std::string>{"error: Read error\\nCUT.TSL could not be read and was kept as CUTTSL.BAD"});
    EXPECT_EQ(get("C/PARTS/CUTTSL.BAD"), cut);
    // A newer version is no damage: it stays.
    put("C/PARTS/NEW.TSL", part_file("82", ""));
    ASSERT_EQ(run("list 'C:\\PARTS\\NEW.TSL'"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"error: Program version is too new"});
    EXPECT_TRUE(root_.exists("C/PARTS/NEW.TSL"));
    // The kept files are logged (the log keeps 48 characters of a line).
    EXPECT_NE(get("C/VARN/MSG_LOG.TXT").find("BAD.TSL could not be read and was kept as BADTSL"), std::string::npos);
}

TEST_F(TslFile, OlderVersionsRead)
{
    // The 43-byte record is the older, shorter form of the Rapid, which takes 104 bytes in version
    // 81. The file has neither a Header nor an End of Program.
    put("C/PARTS/V500.TSL", part_file("5.00", stored_op(OP_RAPID, std::string(43, '\0'), true)));
    put("C/PARTS/V524.TSL", part_file("5.=24", stored_op(OP_RAPID, std::string(43, '\0'), true)));
    for (const char* name : {"V500", "V524"}) {
        ASSERT_EQ(run(std::string("list 'C:\\PARTS\\") + name + ".TSL'"), 0);
        // The three lines are the added Header, the Rapid and the added End of Program, which puts
        // the Rapid at out[1].
        ASSERT_EQ(out.size(), 3u) << name;
        // The space after the 1 keeps types such as 10 or 12 from matching.
        EXPECT_NE(out[1].find("type 1 "), std::string::npos) << name;
    }
}

TEST_F(TslFile, ConversionsInTheWrittenFile)
{
    // The module clearance P101 of the machine: 0.1.
    ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
    // The program runs in its own process and sees the value only through the saved parameter
    // file. The load comes first so that the save writes the machine's other parameters back
    // unchanged.
    param_set(machine_info.get(), 101, 0.1);
    save_parameter_file("C:\\VARN\\");
    const std::string linear = rec_bytes(59).f64(48, 20).b;
    // The drill stores 0 at offset 17; after conversion its rapid height is expected to be P101,
    // 0.1, and marked relative.
    const std::string drill = rec_bytes(96).u8(0, 81).f64(17, 0).f64(25, 2).b;
    const std::string header139 = rec_bytes(139).text(0, "OLDPART").text(20, "PAT").text(41, "Jun 25 2004").b;
    put("C/PARTS/L500.TSL", part_file("5.00", stored_op(OP_LINEAR, linear, true)));
    put("C/PARTS/D400.TSL", part_file("4.00", stored_op(OP_DRILL, drill, true)));
    // The two files with OP_CODE22 differ in version and record: in 79.00 it has no record and
    // turns into a coolant operation with code 9, while in 80.00 it has 4 bytes holding 5 and
    // stays as it is.
    put("C/PARTS/OLDPART.TSL", part_file("79.00", stored_op(OP_HEADER, header139) + stored_op(OP_CODE22, "")));
    put("C/PARTS/C80.TSL", part_file("80.00", stored_op(OP_HEADER, std::string(172, '\0')) +
                                                  stored_op(OP_CODE22, rec_bytes(4).i32(0, 5).b)));
    fs::create_directories(root_.host("C/OUT"));
    for (const char* name : {"L500", "D400", "OLDPART", "C80"})
        ASSERT_EQ(run(std::string("copy 'C:\\PARTS\\") + name + ".TSL' 'C:\\OUT\\" + name + ".TSL'"), 0) << name;
    // Each written file: 32 bytes of preamble, the added Header (105 + 172),
    // then the operation (105 + its record).
    constexpr size_t second = 32 + 105 + 172 + 105;
    const std::string l = get("C/OUT/L500.TSL");
    // second is 414, so the size is 414 + 116 + 105 = 635: the 59-byte Linear has grown to 116
    // bytes and an End of Program with an empty record follows.
    ASSERT_EQ(l.size(), second + 116 + 105);
    EXPECT_EQ(f64_at(l, second + 48), 20.0);
    EXPECT_EQ(i16_at(l, second + 96), 1);
    // Offset 115 is the last byte of the 116-byte record, well past the end of the 59-byte form,
    // so the conversion has to fill it in.
    EXPECT_EQ(l[second + 115], 1);
    const std::string d = get("C/OUT/D400.TSL");
    EXPECT_EQ(f64_at(d, second + TF_DRILL_RAPID_HEIGHT), 0.1);
    EXPECT_EQ(d[second + TF_DRILL_RAPID_REL], 1);
    const std::string c79 = get("C/OUT/OLDPART.TSL");
    constexpr size_t first = 32 + 105;
    // The explicit length takes the terminating zero into the comparison; built from the literal
    // alone, the string would stop before it and text left over behind the name would go
    // unnoticed.
    EXPECT_EQ(c79.substr(first + TF_HEADER_NAME, 8), std::string("OLDPART\0", 8));
    EXPECT_EQ(c79.substr(first + TF_HEADER_PROGRAMMER, 4), std::string("PAT\0", 4));
    EXPECT_EQ(c79.substr(first + TF_HEADER_DATE_TEXT, 12), std::string("Jun 25 2004\0", 12));
    // The old header holds its date as text only. Jun 25 2004 has to give the same day number that
    // sample_part stores for 25-Jun-2004.
    EXPECT_EQ(i32_at(c79, first + TF_HEADER_DAY), 731757);
    // An operation's type is the first byte of its 105-byte prefix, so it sits 105 bytes before
    // the record.
    EXPECT_EQ(c79[second - 105], OP_COOLANT);
    EXPECT_EQ(i32_at(c79, second), 9);
    const std::string c80 = get("C/OUT/C80.TSL");
    EXPECT_EQ(c80[second - 105], OP_CODE22);
    EXPECT_EQ(i32_at(c80, second), 5);
}

TEST_F(TslFile, FailedSavesKeepTheOldFile)
{
    put("C/PARTS/SAMPLE.TSL", sample_part());
    put("C/OUT/OLD.TSL", "the old part");
    ASSERT_EQ(run("copy 'C:\\PARTS\\SAMPLE.TSL' 'C:\\OUT\\OLD.TSL'", "VARN_FAULT=diskfull"), 0);
    // A failed save still exits with 0; the failure is in the result line, and the error line
    // after it gives the cause.
    EXPECT_EQ(out, (std::vector<std::string>{"result -3", "error: Disk full"}));
    EXPECT_EQ(get("C/OUT/OLD.TSL"), "the old part");
    // The folder holds the old file and nothing else, so a save that breaks off must also clear
    // away whatever it wrote on the way.
    EXPECT_EQ(folder("C/OUT"), std::vector<std::string>{"OLD.TSL"});
    // Another write fault is no full disk.
    ASSERT_EQ(run("copy 'C:\\PARTS\\SAMPLE.TSL' 'C:\\OUT\\OLD.TSL'", "VARN_FAULT=write=OLD.TSL"), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"result -3", "error: Error occurred while writing to file"}));
    EXPECT_EQ(get("C/OUT/OLD.TSL"), "the old part");
    // A read-only file is not replaced.
    fs::permissions(root_.host("C/OUT/OLD.TSL"), fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_EQ(run("copy 'C:\\PARTS\\SAMPLE.TSL' 'C:\\OUT\\OLD.TSL'"), 0);
    // The -2 marks a target that could not be opened, against -3 for a write that failed once
    // under way.
    EXPECT_EQ(out, (std::vector<std::string>{"result -2", "error: Error occurred while opening file"}));
    EXPECT_EQ(get("C/OUT/OLD.TSL"), "the old part");
    // A folder that does not exist.
    ASSERT_EQ(run("copy 'C:\\PARTS\\SAMPLE.TSL' 'C:\\NONE\\NEW.TSL'"), 0);
    EXPECT_EQ(out[0], "result -2");
}

TEST_F(TslFile, EditingShiftsTheBlockReferences)
{
    // Header, Rapid, four Linears (30 to 60), Repeats of 30-50, 40-60 and
    // 40-40 (70 to 90), End of Program.
    std::string ops = stored_op(OP_HEADER, std::string(172, '\0')) + stored_op(OP_RAPID, std::string(104, '\0'));
    for (int i = 0; i < 4; ++i)
        ops += stored_op(OP_LINEAR, std::string(116, '\0'));
    // The first element fixes the type of the whole list, so the other two can be plain braces.
    // Offsets 0 and 2 of the record hold the start and end block.
    for (auto [s, e] : {std::pair{30, 50}, {40, 60}, {40, 40}})
        ops += stored_op(OP_REPEAT, rec_bytes(173).i16(0, static_cast<int16_t>(s)).i16(2, static_cast<int16_t>(e)).b);
    ops += stored_op(OP_END_PROGRAM, "");
    put("C/PARTS/REP.TSL", part_file("81", ops));
    // Returns the text between " refs " (6 characters) and the quoted name, one entry for each
    // Repeat in list order. It reads out when called, so it has to be called before the next run.
    auto refs = [this] {
        std::vector<std::string> v;
        for (const std::string& l : out)
            if (size_t at = l.find(" refs "); at != std::string::npos)
                v.push_back(l.substr(at + 6, l.find(" '") - at - 6));
        return v;
    };
    // Removing 40 moves later blocks down by 10: 40-60 becomes 40-50, and 40-40 has nothing left
    // and becomes 0 0. Inserting at 40 moves 40 and above up, so 30-50 grows to 30-60. A pasted
    // Repeat shifts its references by the distance it moved: 30-50 copied from 70 to 100 becomes
    // 60-80, and cut from 70 and pasted at 90 becomes 50-70.
    struct Case {
        const char* actions;
        std::vector<std::string> refs;
    } cases[] = {
        {"remove:40", {"30 40", "40 50", "0 0"}},
        {"insert:40:2", {"30 60", "50 70", "50 50"}},
        {"copy:70 paste:100", {"30 50", "40 60", "40 40", "60 80"}},
        {"cut:70 paste:90", {"40 60", "40 40", "50 70"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string("edit 'C:\\PARTS\\REP.TSL' 'C:\\PARTS\\OUT.TSL' ") + c.actions), 0) << c.actions;
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], "result 0") << c.actions;
        EXPECT_EQ(refs(), c.refs) << c.actions;
        // The written file holds the edited list.
        const std::vector<std::string> shown(out.begin() + 1, out.end());
        // This run overwrites out, which is why the lines after the result were copied to shown
        // first.
        ASSERT_EQ(run("list 'C:\\PARTS\\OUT.TSL'"), 0);
        EXPECT_EQ(out, shown) << c.actions;
    }
}

TEST_F(TslFile, CrashBackup)
{
    put("C/PARTS/SAMPLE.TSL", sample_part());
    ASSERT_EQ(run("backup exists"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"exists 0"});
    // A successful save prints nothing, unlike load, which reports a result line.
    ASSERT_EQ(run("backup save 'C:\\PARTS\\SAMPLE.TSL'"), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(root_.exists("C/TESSELON/$BACKUP$.TBK"));
    const std::string job = get("C/VARN/VARN.JOB");
    // The job file keeps the path of the part at offset 5994. The path is 19 characters long, and
    // the zero checked next ends it.
    EXPECT_EQ(job.substr(5994, 19), std::string("C:\\PARTS\\SAMPLE.TSL"));
    EXPECT_EQ(job[5994 + 19], '\0');
    ASSERT_EQ(run("backup exists"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"exists 1"});
    fs::create_directories(root_.host("C/BACK"));
    // The target is again named SAMPLE.TSL because the Header takes its name from the file;
    // another name would make the byte comparison fail.
    ASSERT_EQ(run("backup load 'C:\\BACK\\SAMPLE.TSL'"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"result 0"});
    EXPECT_EQ(get("C/BACK/SAMPLE.TSL"), sample_part());
    ASSERT_EQ(run("backup delete"), 0);
    ASSERT_EQ(run("backup exists"), 0);
    EXPECT_EQ(out, std::vector<std::string>{"exists 0"});
    // A damaged backup loads nothing and is kept aside.
    std::string damaged = sample_part();
    damaged[200] ^= 0x10;
    put("C/TESSELON/$BACKUP$.TBK", damaged);
    ASSERT_EQ(run("backup load 'C:\\PARTS\\LOST.TSL'"), 0);
    ASSERT_EQ(out.size(), 1u);
    // rfind with position 0 matches at the start of the line only, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(out[0].rfind("error: Program damaged\\n", 0), 0u) << out[0];
    EXPECT_FALSE(root_.exists("C/PARTS/LOST.TSL"));
    // The damaged backup is moved, not copied. Its .TBK extension is replaced by .BAD, where a
    // part keeps TSL as part of its name.
    EXPECT_FALSE(root_.exists("C/TESSELON/$BACKUP$.TBK"));
    EXPECT_EQ(get("C/TESSELON/$BACKUP$.BAD"), damaged);
}

// Operations stored with their points at 0: the walk computes them.
std::string walked(const std::vector<std::string>& ops)
{
    // The Header takes block 10, so the first operation passed in is block 20, the second 30 and
    // so on. The tests count on this numbering.
    std::string all = stored_op(OP_HEADER, std::string(172, '\0'));
    for (const std::string& o : ops)
        all += o;
    return part_file("81", all + stored_op(OP_END_PROGRAM, ""));
}

// The end of the listed operation at a block: "X Y Z".
std::string end_of(const std::vector<std::string>& out, int block)
{
    // The text for a four-digit block is 6 characters and a zero. Its trailing space keeps a block
    // from matching a longer number.
    char n[8];
    std::snprintf(n, sizeof n, "N%04d ", block);
    for (const std::string& l : out)
        if (l.rfind(n, 0) == 0) {
            const size_t at = l.find(" end ") + 5;
            // The point ends at " refs" for a Repeat and at the quoted name for the others. A
            // missing " refs" gives npos, the largest value, so min picks the name.
            return l.substr(at, std::min(l.find(" refs", at), l.find(" '", at)) - at);
        }
    // An unlisted block gives an empty string, which fails the comparison in the caller instead of
    // passing unseen.
    return "";
}

// X and Y are incremental 0, so just Z can move: by z when inc_z is set, to z when it is not. Mode
// 1 makes the feed modal.
std::string linear(double z, bool inc_z, double feed = 10, int mode = 1)
{
    return stored_op(OP_LINEAR, rec_bytes(116).f64(TF_LINEAR_END_Z, z).u8(TF_LINEAR_INC_X, 1).u8(TF_LINEAR_INC_Y, 1)
                                    .u8(TF_LINEAR_INC_Z, inc_z ? 1 : 0).f64(TF_LINEAR_FEED, feed)
                                    .i16(TF_LINEAR_FEED_MODE, static_cast<int16_t>(mode)).b);
}

TEST_F(TslFile, TheWalkPlacesEveryOperation)
{
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        std::vector<std::pair<int, std::string>> ends;
    };
    // Builds a drill, bore or tap record of the size its type needs. Each family keeps the hole
    // count and the incremental flag at its own offset. Without bolt the holes step by 1 in X;
    // with bolt, used here for OP_DRILL_BHC, they lie on a circle of radius 2 starting at angle 0.
    auto hole = [](int type, int holes, bool bolt) {
        const int size = tsl_record_size(type);
        rec_bytes r(static_cast<size_t>(size));
        const int fam = tsl_type_family(type);
        const int x = fam == TF_FAM_DRILL ? TF_DRILL_X : 0;
        const int holes_at = fam == TF_FAM_DRILL ? TF_DRILL_HOLES : fam == TF_FAM_BORE ? TF_BORE_HOLES : TF_TAP_HOLES;
        const int inc_x = fam == TF_FAM_DRILL ? TF_DRILL_INC_X : fam == TF_FAM_BORE ? TF_BORE_INC_X : TF_TAP_INC_X;
        if (bolt)
            r.f64(TF_DRILL_BOLT_RADIUS, 2).f64(TF_DRILL_START_ANGLE, 0).u8(TF_DRILL_CYCLE, 81);
        else
            r.f64(x, 1).u8(inc_x, 1);
        r.i16(holes_at, static_cast<int16_t>(holes));
        return stored_op(static_cast<uint8_t>(type), r.b);
    };
    const std::string rapid_z1 = stored_op(OP_RAPID, rec_bytes(104).f64(TF_RAPID_END_Z, 1).u8(TF_RAPID_INC_X, 1)
                                                         .u8(TF_RAPID_INC_Y, 1).b);
    const std::string repeat = stored_op(OP_REPEAT, rec_bytes(173).i16(0, 20).i16(2, 30).i16(TF_REPEAT_COPIES, 3)
                                                        .f64(TF_REPEAT_INCREMENT_X, 10).b);
    // Four drilled or tapped holes at steps of 1 end at X 4, while the bore ends at 1 whatever its
    // count. Four bolt holes from 0 degrees end at 270, which is (0, -2). The Repeat adds 3 * 10
    // to the X 2 of block 30 and ends at 32. In the first case a Linear sent to Z home in absolute
    // terms stays at Z 1.
    const Case cases[] = {
        {"Z home", {stored_op(OP_Z_HOME, ""), linear(0, true), rapid_z1, linear(0, true), linear(TSL_Z_HOME, false)},
         {{20, "0.0000 0.0000 100000.0000"}, {30, "0.0000 0.0000 100000.0000"}, {40, "0.0000 0.0000 1.0000"},
          {50, "0.0000 0.0000 1.0000"}, {60, "0.0000 0.0000 1.0000"}}},
        {"holes", {hole(OP_DRILL, 4, false)}, {{20, "4.0000 0.0000 0.0000"}}},
        {"bore", {hole(OP_BORE, 4, false)}, {{20, "1.0000 0.0000 0.0000"}}},
        {"tap", {hole(OP_TAP, 4, false)}, {{20, "4.0000 0.0000 0.0000"}}},
        {"bolt holes", {hole(OP_DRILL_BHC, 4, true)}, {{20, "0.0000 -2.0000 0.0000"}}},
        {"repeat", {stored_op(OP_LINEAR, rec_bytes(116).f64(TF_LINEAR_END_X, 1).f64(TF_LINEAR_FEED, 5).b),
                    stored_op(OP_LINEAR, rec_bytes(116).f64(TF_LINEAR_END_X, 2).f64(TF_LINEAR_END_Y, 1).f64(TF_LINEAR_FEED, 5).b),
                    repeat},
         {{30, "2.0000 1.0000 0.0000"}, {40, "32.0000 1.0000 0.0000"}}},
    };
    for (const Case& c : cases) {
        put("C/PARTS/WALK.TSL", walked(c.ops));
        ASSERT_EQ(run("list 'C:\\PARTS\\WALK.TSL'"), 0);
        for (const auto& [block, end] : c.ends)
            EXPECT_EQ(end_of(out, block), end) << c.what << " block " << block;
    }
    // The last Linear of the first case is stored as incremental 0.
    put("C/PARTS/WALK.TSL", walked(Case{cases[0]}.ops));
    ASSERT_EQ(run("copy 'C:\\PARTS\\WALK.TSL' 'C:\\PARTS\\OUT.TSL'"), 0);
    const std::string f = get("C/PARTS/OUT.TSL");
    // Adds up prefix and record of what comes before: the preamble and Header give 309, Z home
    // 105, then Linear 221, Rapid 209 and Linear 221, and the last prefix leads to 1170.
    const size_t last = 32 + 105 + 172 + 105 + (105 + 116) + (105 + 104) + (105 + 116) + 105;
    EXPECT_EQ(f64_at(f, last + TF_LINEAR_END_Z), 0.0);
    EXPECT_EQ(f[last + TF_LINEAR_INC_Z], 1);
}

TEST_F(TslFile, ModalFeedAndForwardRepeats)
{
    // A Linear of mode 0 after one of mode 1 with feed 15 takes 15.
    put("C/PARTS/FEED.TSL", walked({linear(0, true, 15, 1), linear(0, true, 99, 0)}));
    ASSERT_EQ(run("copy 'C:\\PARTS\\FEED.TSL' 'C:\\PARTS\\OUT.TSL'"), 0);
    const std::string f = get("C/PARTS/OUT.TSL");
    const size_t second = 32 + 105 + 172 + 105 + 116 + 105;
    // The second Linear stored 99, and the copy must hold 15 in its place: the modal feed is
    // written into the record, not just used on the way.
    EXPECT_EQ(f64_at(f, second + TF_LINEAR_FEED), 15.0);
    // Repeats that refer forwards to each other, a Thread Mill without a pitch.
    const std::string r1 = stored_op(OP_REPEAT, rec_bytes(173).i16(0, 20).i16(2, 50).i16(TF_REPEAT_COPIES, 2)
                                                    .u8(TF_REPEAT_CLEARANCE_REL, 1).b);
    // The Repeats stand at blocks 30 and 40 and refer to 20-50 and 30-60, so each range holds both
    // of them. A walk that followed such references without a limit would not come to an end.
    const std::string r2 = stored_op(OP_REPEAT, rec_bytes(173).i16(0, 30).i16(2, 60).i16(TF_REPEAT_COPIES, 2)
                                                    .u8(TF_REPEAT_CLEARANCE_REL, 1).b);
    const std::string thread = stored_op(OP_THREAD_MILL, rec_bytes(143).u8(TF_THREAD_MILL_APPROACH, 1)
                                                             .f64(TF_THREAD_MILL_THREAD_DEPTH, 0.3).b);
    put("C/PARTS/FWD.TSL", walked({linear(-1, false), r1, r2, linear(-1, false), thread}));
    ASSERT_EQ(run("list 'C:\\PARTS\\FWD.TSL'"), 0);
    // Seven lines are the Header, the five operations and the End of Program, so out[5] is the
    // Thread Mill at block 60. Its pitch is 0, and a division by it would show up as nan or inf.
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[5].find("nan"), std::string::npos) << out[5];
    EXPECT_EQ(out[5].find("inf"), std::string::npos) << out[5];
    ASSERT_EQ(run("copy 'C:\\PARTS\\FWD.TSL' 'C:\\PARTS\\FWD2.TSL'"), 0);
    EXPECT_EQ(out[0], "result 0");
}

TEST_F(TslFile, ArcsAreCompleted)
{
    auto arc = [](int type, uint8_t dir, tsl_point end, tsl_point mid, tsl_point centre, double sweep, double radius, int over) {
        rec_bytes r(152);
        // The direction sits in bits 5 and 6 above the value 17: 2 is clockwise and gives 81, 3 is
        // counter-clockwise and gives 113.
        r.u8(TF_ARC_ARC_TYPE, static_cast<uint8_t>(type)).u8(TF_ARC_PLANE_DIR, static_cast<uint8_t>(17 | (dir << 5)));
        r.f64(TF_ARC_END_X, end.x).f64(TF_ARC_END_Y, end.y).f64(TF_ARC_MID_X, mid.x).f64(TF_ARC_MID_Y, mid.y);
        r.f64(TF_ARC_CENTER_X, centre.x).f64(TF_ARC_CENTER_Y, centre.y).f64(TF_ARC_SWEEP, sweep);
        r.f64(TF_ARC_RADIUS, radius).u8(TF_ARC_OVER_180, static_cast<uint8_t>(over)).f64(TF_ARC_FEED, 10);
        return stored_op(OP_ARC, r.b);
    };
    const std::string to10 = stored_op(OP_RAPID, rec_bytes(104).f64(TF_RAPID_END_X, 10).b);
    // From (0, 0) to (10, 0) the half chord is 5. Radius 5 puts the centre on the chord, with a
    // sweep of 180. Radius 10 puts it sqrt(100 - 25) = 8.6603 away: below for the short clockwise
    // arc of 60 degrees, above for the long one of 300. The three points (10, 0), (0, 10) and
    // (-10, 0) lie on a circle about the origin.
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        int block;
        double cx, cy, sweep;
    } cases[] = {
        {"radius 5", {arc(0, 2, {10, 0, 0}, {}, {}, 0, 5, 0)}, 20, 5, 0, 180},
        {"radius 10 CW", {arc(0, 2, {10, 0, 0}, {}, {}, 0, 10, 0)}, 20, 5, -8.6603, 60},
        {"radius 10 CW above 180", {arc(0, 2, {10, 0, 0}, {}, {}, 0, 10, 1)}, 20, 5, 8.6603, 300},
        {"centre and angle", {to10, arc(1, 3, {}, {}, {0, 0, 0}, 90, 0, 0)}, 30, 0, 0, 90},
        {"three points", {to10, arc(3, 2, {-10, 0, 0}, {0, 10, 0}, {}, 0, 0, 0)}, 30, 0, 0, 180},
    };
    for (const Case& c : cases) {
        put("C/PARTS/ARC.TSL", walked(c.ops));
        ASSERT_EQ(run("copy 'C:\\PARTS\\ARC.TSL' 'C:\\PARTS\\OUT.TSL'"), 0) << c.what;
        const std::string f = get("C/PARTS/OUT.TSL");
        // The arc's record starts at 414 when it is block 20; a Rapid before it adds 209, which
        // gives 623 for block 30.
        const size_t at = 32 + 105 + 172 + (c.block == 30 ? 105 + 104 : 0) + 105;
        EXPECT_NEAR(f64_at(f, at + TF_ARC_CENTER_X), c.cx, 1e-4) << c.what;
        EXPECT_NEAR(f64_at(f, at + TF_ARC_CENTER_Y), c.cy, 1e-4) << c.what;
        EXPECT_NEAR(f64_at(f, at + TF_ARC_SWEEP), c.sweep, 1e-4) << c.what;
    }
    // 90 degrees CCW about (0, 0) from (10, 0): end (0, 10), mid (7.0711, 7.0711), radius 10.
    put("C/PARTS/ARC.TSL", walked({to10, arc(1, 3, {}, {}, {0, 0, 0}, 90, 0, 0)}));
    ASSERT_EQ(run("copy 'C:\\PARTS\\ARC.TSL' 'C:\\PARTS\\OUT.TSL'"), 0);
    const std::string f = get("C/PARTS/OUT.TSL");
    const size_t at = 32 + 105 + 172 + 105 + 104 + 105;
    EXPECT_NEAR(f64_at(f, at + TF_ARC_END_X), 0, 1e-4);
    EXPECT_NEAR(f64_at(f, at + TF_ARC_END_Y), 10, 1e-4);
    EXPECT_NEAR(f64_at(f, at + TF_ARC_MID_X), 7.0711, 1e-4);
    EXPECT_NEAR(f64_at(f, at + TF_ARC_MID_Y), 7.0711, 1e-4);
    EXPECT_NEAR(f64_at(f, at + TF_ARC_RADIUS), 10, 1e-9);
    // The three points run counter-clockwise.
    put("C/PARTS/ARC.TSL", walked({to10, arc(3, 2, {-10, 0, 0}, {0, 10, 0}, {}, 0, 0, 0)}));
    ASSERT_EQ(run("copy 'C:\\PARTS\\ARC.TSL' 'C:\\PARTS\\OUT.TSL'"), 0);
    // The arc was stored as clockwise (2), but its points pass from (10, 0) over (0, 10) to (-10,
    // 0), so the direction is corrected to 3.
    EXPECT_EQ((get("C/PARTS/OUT.TSL")[at + TF_ARC_PLANE_DIR] >> 5) & 3, 3);
}

TEST_F(TslFile, NewPocketAfterAToolChange)
{
    // Tool 3 of diameter 0.25 in the machine's libraries.
    sett_alloc();
    // Loaded before the change and saved after it, so the program, which reads the libraries from
    // disk, finds tool 3 among the entries already there.
    tool_libraries_load("C:\\VARN\\");
    (*mill_tools)[3].d_number = 3;
    offset_lib->diameter_offset[3] = 0.25f;
    tool_file_save("C:\\VARN\\");
    offset_file_save("C:\\VARN\\");
    const std::string tool = stored_op(OP_TOOL_CHANGE, rec_bytes(50).u8(TF_TOOL_CHANGE_TOOL, 3).u8(TF_TOOL_CHANGE_ACTUAL, 'Y').b);
    const std::string pocket = stored_op(OP_RECT_POCKET, rec_bytes(165).f64(TF_RPOCKET_CORNER_RADIUS, 0.1).b);
    put("C/PARTS/POCKET.TSL", walked({tool, pocket}));
    // Block 40 is where the End of Program stood, so the new operation of type 13 goes behind the
    // stored pocket and in front of the end.
    ASSERT_EQ(run("edit 'C:\\PARTS\\POCKET.TSL' 'C:\\PARTS\\OUT.TSL' insert:40:13"), 0);
    EXPECT_EQ(out[0], "result 0");
    const std::string f = get("C/PARTS/OUT.TSL");
    const size_t at = 32 + 105 + 172 + 105 + 50 + 105 + 165 + 105;
    ASSERT_EQ(f[at - 105], OP_RECT_POCKET);
    // Half of the 0.25 diameter is 0.125. The pocket before has 0.1, so the tool and not the
    // previous pocket must set the radius. 0.25 is exact as a float, which allows the tight
    // tolerance.
    EXPECT_NEAR(f64_at(f, at + TF_RPOCKET_CORNER_RADIUS), 0.125, 1e-12);
}

TEST_F(TslFile, CheckShowsTheFirstFailure)
{
    // Half of the smaller side is 0.5, so a corner radius of 0.6 is too large.
    const std::string pocket = stored_op(OP_RECT_POCKET, rec_bytes(165).f64(TF_RPOCKET_LENGTH, 1).f64(TF_RPOCKET_WIDTH, 2)
                                                             .f64(TF_RPOCKET_CORNER_RADIUS, 0.6).b);
    // No depth increment is set, so it is 0. Cycle 83 is refused for that, while 81 passes with
    // the same record.
    auto drill = [](int cycle) {
        return stored_op(OP_DRILL, rec_bytes(236).u8(TF_DRILL_CYCLE, static_cast<uint8_t>(cycle)).f64(TF_DRILL_CLEARANCE, 0.1)
                                       .f64(TF_DRILL_RAPID_HEIGHT, 0.05).f64(TF_DRILL_DEPTH, 0.5)
                                       .f64(TF_DRILL_PECK_CLEARANCE, 0.02).f64(TF_DRILL_PLUNGE, 5).b);
    };
    const std::string repeat = stored_op(OP_REPEAT, rec_bytes(173).i16(0, 20).i16(2, 50).i16(TF_REPEAT_COPIES, 1)
                                                        .f64(TF_REPEAT_PLUNGE, 5).b);
    const std::string tool = stored_op(OP_TOOL_CHANGE, rec_bytes(50).u8(TF_TOOL_CHANGE_TOOL, 230).b);
    const std::string fwd1 = stored_op(OP_REPEAT, rec_bytes(173).i16(0, 20).i16(2, 50).i16(TF_REPEAT_COPIES, 1).f64(TF_REPEAT_PLUNGE, 5).b);
    // As block 40 this Repeat breaks the same rule as fwd1 at block 30, yet the check must stop at
    // 30 and report just that one.
    const std::string fwd2 = stored_op(OP_REPEAT, rec_bytes(173).i16(0, 30).i16(2, 60).i16(TF_REPEAT_COPIES, 1).f64(TF_REPEAT_PLUNGE, 5).b);
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        std::vector<std::string> out;
    } cases[] = {
        {"feed 0 at block 30", {linear(0, true), linear(0, true, 0, 1)},
         {"box 2000 Block 0030\\nFeedrate must be greater than 0", "invalid block 30"}},
        {"reference of its own block", {linear(0, true), linear(0, true), linear(0, true), repeat},
         {"box 2000 Block 0050\\nBlock reference must be after header and before this operation", "invalid block 50"}},
        {"corner radius", {pocket}, {"box 2000 Block 0020\\nCorner radius cannot exceed half of the length or width", "invalid block 20"}},
        {"deep hole without an increment", {drill(83)},
         {"box 2000 Block 0020\\nDepth increment must be more than 0 and cannot exceed total depth", "invalid block 20"}},
        {"drilling", {drill(81)}, {"valid"}},
        {"tool 230", {tool}, {"box 2000 Block 0020\\nTool number must be 0 to 200.", "invalid block 20"}},
        {"forward references", {linear(0, true), fwd1, fwd2, linear(0, true)},
         {"box 2000 Block 0030\\nBlock reference must be after header and before this operation", "invalid block 30"}},
    };
    for (const Case& c : cases) {
        put("C/PARTS/CHECK.TSL", walked(c.ops));
        // A part that fails the check still exits with 0; the verdict is the last line, valid or
        // invalid with the block.
        ASSERT_EQ(run("check 'C:\\PARTS\\CHECK.TSL'"), 0) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

}  // namespace
