// The built varn's tool set-up by key scripts from the main menu: the tool
// library and the offset library saved or left as they were (varn.tl,
// varn.ol, VARN.JOB), the setup menu's tool change on the card's trace,
// pictures of the three screens.
#include <cmath>
#include <string>
#include <vector>

#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class tool_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        varn_run_test::SetUp();
        set_param(5, 1);  // homed
    }
    // After the start-up: Setup, F2 the tool set-up menu, then key (F2 the
    // tools, F1 the offsets).
    static std::string to(const char* key)
    {
        return std::string("wait 4000\nkey F1\nwait 500\nkey F2\nwait 500\nshot setup.png\nkey ") + key +
               "\nwait 700\nshot editor.png\n";
    }
    static std::string leave() { return std::string("wait 500\nkey Esc\nwait 300\nkey Esc\nwait 300\n") + k_end; }
    void load_libraries()
    {
        dos_set_root(root_.path());
        varnsett_reset();
        sett_alloc();
        tool_libraries_load("C:\\VARN\\");
    }
    job_record_info job()
    {
        dos_set_root(root_.path());
        job_record_alloc();
        load_job_file("C:\\VARN\\");
        return *job_record;
    }
    void job_edit(void (*change)(job_record_info&))
    {
        job();
        change(*job_record);
        save_job_file("C:\\VARN\\");
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    // The words of a trace line.
    static std::vector<std::string> words(const std::string& line)
    {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string s; in >> s;)
            w.push_back(s);
        return w;
    }
};

TEST_F(tool_session_test, ToolLibrarySavedByF10AndLeftByEsc)
{
    result r = run("", to("F2") + "text \"5\"\nkey Enter\nkey F10\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    load_libraries();
    EXPECT_EQ((*mill_tools)[1].h_number, 5);
    EXPECT_EQ(job().tool_in_spindle, 255);
    const std::vector<uint32_t> setup = png("setup.png"), editor = png("editor.png");
    ASSERT_FALSE(setup.empty());
    ASSERT_FALSE(editor.empty());
    EXPECT_NE(setup, editor);
    keep("setup.png", "varn-tool-setup.png");
    keep("editor.png", "varn-tool-library.png");

    // "7" typed and Esc: the file byte for byte as it was.
    const std::string before = read("VARN.TL");
    r = run("", to("F2") + "text \"7\"\nkey Enter\nkey Esc\nwait 1000\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARN.TL"), before);

    // Three Down and Esc: the table's row kept in VARN.JOB.
    r = run("", to("F2") + "key Down\nkey Down\nkey Down\nkey Esc\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(job().edit_rows[1], 4);
}

TEST_F(tool_session_test, BinZeroForOneToolOnly)
{
    set_param(160, 2);
    set_param(161, 20);
    // Bin 0 on tool 1, bin 0 on tool 2 (the box, a key), F10.
    result r = run("", to("F2") + "text \"0\"\nkey Enter\nkey Left\nkey Down\ntext \"0\"\nkey Enter\nwait 500\n" +
                           "shot box.png\nkey Esc\nwait 300\nkey F10\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_NE(png("box.png"), png("editor.png"));
    load_libraries();
    EXPECT_EQ((*mill_tools)[1].atc_bin, 0);
    EXPECT_EQ((*mill_tools)[2].atc_bin, -1);
    EXPECT_EQ(job().tool_in_spindle, 1);
}

TEST_F(tool_session_test, OffsetLibraryStepsTypedValuesAndTheMeasure)
{
    set_param(70, 0.01);  // a step both units take (P70's range is by units)
    load_libraries();
    const float h1 = offset_lib->length_offset[1];
    result r = run("", to("F1") + "key F5\nkey F5\nkey Down\ntext \"1.25\"\nkey Enter\nkey F10\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    keep("editor.png", "varn-offset-library.png");
    // Every step goes through the cell's four decimals.
    auto cell = [](double v) { return std::round(v * 1e4) / 1e4; };
    load_libraries();
    EXPECT_NEAR(offset_lib->length_offset[1], cell(cell(cell(h1) + 0.01) + 0.01), 1e-4);
    EXPECT_FLOAT_EQ(offset_lib->length_offset[2], 1.25f);

    // "2", Esc and n at the question: the file as it was.
    const std::string before = read("VARN.OL");
    r = run("", to("F1") + "text \"2\"\nkey Enter\nkey Esc\nwait 300\nkey n\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARN.OL"), before);

    // P43 bit 0 with P71 = 0.5: the reference at Z 0, H1 measured there.
    set_param(43, 1);
    set_param(71, 0.5);
    job_edit([](job_record_info& j) { j.edit_rows[3] = 1; });
    r = run("", to("F1") + "key F1\nwait 300\nkey F10\nwait 300\nkey F2\nkey F10\n" + leave());
    ASSERT_EQ(r.code, 66) << r.out;
    load_libraries();
    EXPECT_FLOAT_EQ(offset_lib->length_offset[1], -0.5f);
}

TEST_F(tool_session_test, SetupMenuToolChangeOnTheCard)
{
    set_param(6, 1);
    set_param(10, 8);
    const std::string script = "wait 4000\nkey F1\nwait 500\nkey F7\nwait 300\nkey F10\nwait 300\nkey Alt-S\nwait 2500\n" +
                               std::string("key Esc\nwait 300\n") + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    std::vector<std::string> t = lines("trace.txt");
    // 7/1 setting bit 48, the request 7/11 for tool 1, the wait 7/2 for bit 32.
    int set48 = -1;
    for (int i = find(t, "7 1 "); i >= 0 && set48 < 0; i = find(t, "7 1 ", i + 1)) {
        const std::vector<std::string> w = words(t[i]);
        if (w.size() > 14 && w[w.size() - 4] == "48" && w[w.size() - 3] == "1")
            set48 = i;
    }
    const int request = find(t, "7 11 ");
    ASSERT_GE(request, 0);
    const std::vector<std::string> rw = words(t[request]);
    EXPECT_EQ(rw[rw.size() - 2], "1");  // byte 14: the tool
    EXPECT_GT(set48, request);
    EXPECT_GT(find(t, "7 2 ", set48), set48);
    EXPECT_EQ(job().tool_in_spindle, 1);

    // A carousel with the fault flag set: n at the box, nothing reaches the card.
    set_param(160, 1);
    job_edit([](job_record_info& j) {
        j.atc_error = 1;
        j.tool_in_spindle = 255;
    });
    const std::string declined = "wait 4000\nkey F1\nwait 500\nkey F7\nwait 300\nkey F10\nwait 300\nkey Alt-S\n"
                                 "wait 500\nkey n\nwait 1500\nkey Esc\nwait 300\n" +
                                 std::string(k_end);
    r = run("", declined, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    t = lines("trace.txt");
    EXPECT_EQ(find(t, "7 11 "), -1);
    EXPECT_EQ(job().tool_in_spindle, 255);
}

}  // namespace
