// Set-up file: byte-exact saves, the three layouts with their upgrades in order, CRC, header and model.
#include <cstdlib>

#include "shared/config/cfg_fixture.h"
#include "shared/config/varncons.h"

namespace {

// CRC-16/XMODEM bit by bit over the block's little-endian words, high byte first.
uint16_t xmodem_words(const std::string& block)
{
    // Each pair of bytes is swapped first, which turns a little-endian word into high byte first.
    // The sum is worked out apart from setup_crc, so the two check each other.
    std::string fed;
    size_t i = 0;
    for (; i + 1 < block.size(); i += 2) {
        fed += block[i + 1];
        fed += block[i];
    }
    // An odd last byte has no partner and is fed as it is.
    if (i < block.size())
        fed += block[i];
    uint16_t crc = 0;
    for (unsigned char c : fed) {
        crc ^= static_cast<uint16_t>(c << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// header and block are lengths in bytes and rows is the number of axes filled in. The others are
// offsets from the start of the block, where 0 for nc or drives means the layout has no such part.
struct cfg_layout {
    size_t header, block, rows, pid, general, nc, drives;
};

// Layout of a version as the file history has it.
cfg_layout layout_of(double v)
{
    // The margin decides the layout of versions just under a threshold: 8.19999 becomes 8.20499
    // and counts as 8.2, while 8.19 becomes 8.195 and stays old.
    v += 0.005;
    cfg_layout l;
    l.header = v < 6.02 ? 40 : 80;
    if (v < 8.2) {
        // The older parts follow each other for four axes: 4 * 112 = 448, then 4 * 46 more gives
        // 632.
        l.block = v < 5.11 ? 716 : 1564;
        l.rows = 4;
        l.pid = 448;
        l.general = 632;
        l.nc = v < 5.11 ? 0 : 718;
        l.drives = v < 5.11 ? 0 : 784;
    } else {
        // Here there is room for 16 axes, though five are filled: 16 * 112 = 1792, and 16 * 46
        // more gives 2528. With the header and the CRC word the file has 80 + 4060 + 2 = 4142
        // bytes.
        l = {80, 4060, 5, 1792, 2528, 2614, 2680};
    }
    return l;
}

// A VARN.CFG image of the version's layout with known contents.
std::string cfg_image(const std::string& version, const std::string& model = "Q", bool good_crc = true)
{
    double v = std::atof(version.c_str());
    cfg_layout l = layout_of(v);
    image blk(l.block);
    for (size_t i = 0; i < l.rows; ++i) {
        size_t a = i * 112;
        blk.u8(a, static_cast<uint8_t>("XYZAB"[i]));
        blk.f64(a + 1, 10.0 + i);
        blk.f64(a + 17, 100.0);
        blk.f64(a + 25, 5.0);
        // Only the second axis gets a zero here, to show that a loaded counts_per_unit of zero
        // turns into 1.
        blk.f64(a + 41, i == 1 ? 0.0 : 1000.0);
        blk.f64(a + 49, 0.2 * (i + 1));
        blk.f64(a + 65, 1.0);
        blk.u16(a + 73, 2000);
        blk.u8(a + 80, 1);
        blk.i16(l.pid + i * 46, 256);
        // Word 3 of the row. Loading a version below 6.0 turns this 300 into 65535, later ones
        // keep it.
        blk.i16(l.pid + i * 46 + 6, 300);
        if (l.drives) {
            blk.i16(l.drives + i * 50, 4);
            blk.f64(l.drives + i * 50 + 6, 1.5);
        }
    }
    size_t g = l.general;
    blk.i16(g, 20).i16(g + 2, 20).i16(g + 4, 1);
    blk.f64(g + 8, 100.0).f64(g + 16, 1000.0).i16(g + 24, 1).i32(g + 30, 60000);
    // Before 5.13 this is a 32-bit field that runs over the first two bytes of the double at g +
    // 8. Those bytes are zero in 100.0, so both values survive. The 14 must load as jog option 1
    // with console 1, the later 4 as jog option 0.
    if (v + 0.005 < 5.13)
        blk.i32(g + 6, 14);
    else
        blk.u8(g + 6, 4);
    blk.u16(g + 64, 0x1234);
    if (l.nc)
        blk.text(l.nc, "D:\\JOBS\\");
    std::string h = "VARN " + model + " v. " + version + " setup file for MPX5 serial number 12345 \r\n";
    // Pads the text with NULs or cuts it: in a 40-byte header the end of the serial number text is
    // lost, but model and version still fit.
    h.resize(l.header, '\0');
    image im;
    im.text(0, h).raw(l.header, blk.bytes());
    // The CRC covers the block alone, not the header, and follows right after the block. Flipping
    // its lowest bit is enough to make it wrong.
    uint16_t crc = xmodem_words(blk.bytes());
    im.u16(l.header + l.block, good_crc ? crc : static_cast<uint16_t>(crc ^ 1));
    return im.bytes();
}

class setup : public cfg_test {
protected:
    setup()
    {
        // The upgrades write into the parameter block, so it must exist before a load. p[35] = 4
        // keeps the last of the five axes out of the acceleration time, and 0.77 is a marker that
        // shows whether p[65] was touched.
        init_setp();
        machine_info->p[35] = 4;
        machine_info->p[65] = 0.77;
    }
};

TEST_F(setup, crc_is_xmodem_over_words_fed_high_byte_first)
{
    // Swapping the pairs gives 123456789, the usual check input, for which CRC-16/XMODEM is
    // 0x31C3. Nine characters also cover the odd last byte.
    const std::string swapped = "214365879";  // fed as "123456789"
    uint16_t crc = 0;
    setup_crc(reinterpret_cast<const uint8_t*>(swapped.data()), swapped.size(), &crc);
    EXPECT_EQ(crc, 0x31C3);
}

TEST_F(setup, save_is_byte_exact)
{
    std::strcpy(control_model, "Q-1");
    // The values sit in first and last rows and at the end of a record, such as word 22 of a
    // 46-byte row, so a wrong record size or offset moves them out of place.
    axis_table[0].label = 'X';
    axis_table[0].max_rate = 123.5;
    axis_table[4].label = 'B';
    axis_pid_table[4].w[22] = -7;
    axis_drive_table[3].ff_per_rpm = 0.25;
    cfg_general.machine_units = 21;
    setup_word = 0xBEEF;
    std::strcpy(nc_files_dir, "C:\\VARN\\NCFILES\\");
    setup_dirty = true;
    int st = -1;
    save_setup_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_FALSE(setup_dirty);
    std::string b = read("VARN.CFG");
    ASSERT_EQ(b.size(), CFG_FILE_SIZE);
    ASSERT_EQ(b.size(), 4142u);
    std::string h = "VARN Q-1 v. 8.23 setup file for MPX5 serial number 0 \r\n";
    EXPECT_EQ(b.substr(0, h.size()), h);
    EXPECT_EQ(b.substr(h.size(), 80 - h.size()), std::string(80 - h.size(), '\0'));
    std::string blk = b.substr(80, 4060);
    EXPECT_EQ(u16_at(b, 4140), xmodem_words(blk));
    EXPECT_EQ(blk[0], 'X');
    EXPECT_EQ(f64_at(blk, 17), 123.5);
    EXPECT_EQ(blk[4 * 112], 'B');
    // Rows 5 to 15 have no axis behind them and must be written as zeros, not as leftover memory.
    EXPECT_EQ(blk.substr(5 * 112, 11 * 112), std::string(11 * 112, '\0'));
    EXPECT_EQ(i16_at(blk, 1792 + 4 * 46 + 44), -7);
    EXPECT_EQ(i16_at(blk, 2528 + 2), 21);
    EXPECT_EQ(u16_at(blk, 2592), 0xBEEF);
    EXPECT_EQ(blk.substr(2614, 17), std::string("C:\\VARN\\NCFILES\\\0", 17));
    EXPECT_EQ(f64_at(blk, 2680 + 3 * 50 + 38), 0.25);
    // The drive rows end at 2680 + 16 * 50 = 3480, and the remaining 580 bytes of the block are
    // zero.
    EXPECT_EQ(blk.substr(3480), std::string(580, '\0'));
    EXPECT_EQ(std::string(cfg_file_header, h.size()), h);
}

TEST_F(setup, header_carries_the_card_number_and_mark)
{
    std::strcpy(control_model, "Keyboard");
    // The top bit gives the star after the number and is not part of it, so the header reads
    // 98765*.
    card_ident_word = 0x80000000u | 98765u;
    save_setup_file(DIR);
    std::string h = "VARN Keyboard v. 8.23 setup file for MPX5 serial number 98765*\r\n";
    EXPECT_EQ(read("VARN.CFG").substr(0, h.size()), h);
    // The card word is still set, yet under this policy the header must show question marks in
    // place of the number.
    cfg_policy_set(cfg_policy_varnconv());
    save_setup_file(DIR);
    h = "VARN Keyboard v. 8.23 setup file for MPX5 serial number ????????????\r\n";
    EXPECT_EQ(read("VARN.CFG").substr(0, h.size()), h);
}

TEST_F(setup, current_file_round_trips)
{
    write("VARN.CFG", cfg_image("8.23", "Q-1"));
    int st = -1;
    EXPECT_EQ(load_setup_file(DIR, &st), SETUP_LOAD_OK);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_EQ(axis_table[4].label, 'B');
    EXPECT_STREQ(control_model, "Q-1");
    EXPECT_EQ(setup_word, 0x1234);
    EXPECT_EQ(cfg_general.screen_blank_ms, 60000);
    EXPECT_FALSE(exists("VARNCFG.OLD"));
    EXPECT_FALSE(exists("VARN.PRM"));
    // Saved, loaded and saved again: the same bytes.
    save_setup_file(DIR);
    std::string first = read("VARN.CFG");
    // Clears what the first load left in memory, so that the second save can only repeat what was
    // read from the file. Two saves are compared, not the test image, whose header carries a
    // serial number of its own.
    varnsetf_reset();
    ASSERT_EQ(load_setup_file(DIR), 0);
    save_setup_file(DIR);
    EXPECT_TRUE(read("VARN.CFG") == first);
}

// Every older layout and every upgrade, on both sides of its threshold.
TEST_F(setup, older_layouts_load_upgrade_in_order_and_are_rewritten)
{
    const char* versions[] = {"4.0",  "5.1",  "5.11", "5.12", "5.13", "5.16", "5.17", "5.23",
                              "5.24", "5.25", "5.99", "6.0",  "6.01", "6.02", "6.03", "7.09",
                              "7.1",  "8.1",  "8.19", "8.19999", "8.2", "8.22", "8.23"};
    for (const char* version : versions) {
        SCOPED_TRACE(version);
        // Files left by the version before would spoil the checks on which files exist.
        for (const char* f : {"VARN.CFG", "VARNCFG.OLD", "VARN.PRM"})
            std::remove(host(f).c_str());
        init_setp();
        machine_info->p[35] = 4;
        machine_info->p[65] = 0.77;
        params_dirty = false;
        // The same margin as in layout_of, so the expectations below switch at the same versions:
        // 8.22 becomes 8.225, is below 8.23 and gets rewritten.
        double v = std::atof(version) + 0.005;
        auto below = [v](double t) { return v < t; };
        std::string original = cfg_image(version);
        write("VARN.CFG", original);
        int st = -1;
        ASSERT_EQ(load_setup_file(DIR, &st), SETUP_LOAD_OK);
        // The version is kept as the file had it, without the margin, even though the file on disk
        // has been rewritten by now.
        EXPECT_DOUBLE_EQ(setup_file_version, std::atof(version));
        // Re-packing: row 4 of an old block is an unused axis.
        if (below(8.2)) {
            EXPECT_EQ(axis_table[4].label, 'N');
            EXPECT_EQ(axis_table[4].encoder_counts, 8192);
            EXPECT_EQ(axis_table[4].motor_revs_per_unit, 5.0);
            EXPECT_EQ(axis_table[4].counts_per_unit, 40960.0);
        } else {
            EXPECT_EQ(axis_table[4].label, 'B');
        }
        EXPECT_EQ(axis_table[2].label, 'Z');
        EXPECT_EQ(axis_table[2].slow_jog_rate, 12.0);
        EXPECT_EQ(axis_table[1].counts_per_unit, 1.0);
        EXPECT_EQ(setup_word, 0x1234);
        // The upgrades.
        EXPECT_STREQ(nc_files_dir, below(5.11) ? "E:\\VARN\\NCFILES\\" : "D:\\JOBS\\");
        // Files before 5.11 have no directory field, so the path is a default, and the same
        // upgrade sets p[6].
        EXPECT_EQ(machine_info->p[6], below(5.11) ? 1.0 : 0.0);
        EXPECT_EQ(cfg_general.jog_option, below(5.13) ? 1 : 0);
        EXPECT_EQ(cfg_general.console, below(5.25) ? 1 : 0);  // "Q" by panel code 4, or by name
        EXPECT_STREQ(control_model, below(5.25) ? "Q-2  9.4\"" : "Q-1");
        // The upgrade gives 0.1, which fits the 100 and 1000 in the image. From 5.17 on the marker
        // must survive.
        EXPECT_DOUBLE_EQ(machine_info->p[65], below(5.17) ? 0.1 : 0.77);
        EXPECT_EQ(axis_table[0].delta_vmax, below(5.24) ? 3.0 : 1.0);
        // The words are signed, so 65535 would read as -1 without the cast.
        EXPECT_EQ(static_cast<uint16_t>(axis_pid_table[0].w[3]), below(6.0) ? 65535 : 300);
        EXPECT_EQ(cfg_general.spindle_min_high, below(6.02) ? 0.0 : 100.0);
        EXPECT_EQ(axis_table[3].screw_comp, below(6.03) ? 0 : 1);
        EXPECT_EQ(axis_drive_table[3].motor_poles, below(7.1) ? 6 : 4);
        EXPECT_EQ(axis_drive_table[3].kp, below(7.1) ? 0.0 : 1.5);
        // A block older than 8.2 holds four drive rows, so the fifth stays zero. The upgrade to 6
        // poles does not reach it.
        EXPECT_EQ(axis_drive_table[4].motor_poles, below(7.1) || below(8.2) ? 0 : 4);
        EXPECT_DOUBLE_EQ(setup_accel_time, 0.8);  // axis 4 is the spindle
        // Parameters changed by the upgrades are saved.
        EXPECT_EQ(exists("VARN.PRM"), below(6.03));
        // An older file is rewritten in the current layout; the original kept.
        std::string now = read("VARN.CFG");
        if (below(8.23)) {
            ASSERT_EQ(now.size(), 4142u);
            EXPECT_NE(now.find(" v. 8.23 setup file"), std::string::npos);
            EXPECT_EQ(u16_at(now, 4140), xmodem_words(now.substr(80, 4060)));
            EXPECT_TRUE(read("VARNCFG.OLD") == original);
        } else {
            EXPECT_TRUE(now == original);
            EXPECT_FALSE(exists("VARNCFG.OLD"));
        }
        EXPECT_FALSE(setup_dirty);
    }
}

TEST_F(setup, rewritten_file_loads_back_the_same)
{
    write("VARN.CFG", cfg_image("5.2"));
    load_setup_file(DIR);
    // Copies are taken before the reset. The second load reads the rewritten file, so equal values
    // show that the upgrades were saved and not applied twice.
    auto rows = axis_table;
    auto pid = axis_pid_table;
    auto general = cfg_general;
    varnsetf_reset();
    int st = -1;
    EXPECT_EQ(load_setup_file(DIR, &st), 0);
    EXPECT_EQ(axis_table[0].delta_vmax, rows[0].delta_vmax);
    EXPECT_EQ(axis_table[4].label, 'N');
    EXPECT_EQ(axis_pid_table[2].w[3], pid[2].w[3]);
    EXPECT_EQ(cfg_general.console, general.console);
    EXPECT_STREQ(control_model, "Q-2  9.4\"");
}

TEST_F(setup, spindle_speed_maximum_of_zero_gives_p65_its_default)
{
    std::string b = cfg_image("5.16");
    image im;
    im.raw(0, b);
    std::string blk = b.substr(40, 1564);
    image fixed;
    // The image normally has 1000 here. With zero there is no ratio to form, and p[65] must become
    // 1.0.
    fixed.raw(0, blk).f64(632 + 16, 0.0);
    // The block was changed, so its CRC has to be written again at 40 + 1564, or the load would
    // stop at the checksum.
    im.raw(40, fixed.bytes()).u16(40 + 1564, xmodem_words(fixed.bytes()));
    write("VARN.CFG", im.bytes());
    EXPECT_EQ(load_setup_file(DIR), 0);
    EXPECT_EQ(machine_info->p[65], 1.0);
}

TEST_F(setup, flipped_byte_or_crc_word_changes_nothing)
{
    // One byte among the axis rows, the last byte of the block and both bytes of the CRC word.
    for (size_t at : {size_t{80 + 100}, size_t{80 + 4059}, size_t{4140}, size_t{4141}}) {
        SCOPED_TRACE(at);
        varnsetf_reset();
        // Markers in everything a load would overwrite. They must all survive, so the CRC has to
        // be checked before the first value is taken over.
        std::strcpy(control_model, "KEEP");
        std::strcpy(cfg_file_header, "HEADER");
        setup_file_version = 1.5;
        axis_table[0].label = 'K';
        cfg_general.machine_units = 21;
        std::string b = cfg_image("8.23", "Q-1");
        b[at] = static_cast<char>(b[at] ^ 0x10);
        write("VARN.CFG", b);
        int st = -1;
        EXPECT_EQ(load_setup_file(DIR, &st), SETUP_LOAD_CHECKSUM);
        EXPECT_EQ(st, CFG_FAIL_CHECKSUM);
        EXPECT_TRUE(rep.has("@CHECKSUM_ERROR_LOADING_MESSAGE"));
        EXPECT_STREQ(control_model, "KEEP");
        EXPECT_STREQ(cfg_file_header, "HEADER");
        EXPECT_EQ(setup_file_version, 1.5);
        EXPECT_EQ(axis_table[0].label, 'K');
        EXPECT_EQ(cfg_general.machine_units, 21);
        EXPECT_TRUE(read("VARN.CFG") == b);
    }
}

TEST_F(setup, failures_by_result)
{
    // The cut files end inside the block: 4000 bytes where it runs to 4140, and 1500 where it runs
    // to 1604. Version 3.99 is refused although its CRC is good.
    struct row {
        const char* what;
        std::string bytes;
        int result, status;
        const char* key;
    } rows[] = {
        {"short header", "VARN Q-1 v. 8.23", 2, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE"},
        {"no v.", [] {
             std::string b = cfg_image("8.23", "Q-1");
             // Byte 9 is the v after the model Q-1, so the version mark is gone while the length
             // stays right.
             b[9] = 'x';
             return b;
         }(), 2, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE"},
        {"short block", cfg_image("8.23").substr(0, 4000), 2, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE"},
        {"short old block", cfg_image("5.2").substr(0, 1500), 2, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE"},
        {"3.99", cfg_image("3.99"), 3, CFG_FAIL_VERSION, "@OUT_OF_DATE_MESSAGE_3"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        rep.entries.clear();
        write("VARN.CFG", r.bytes);
        int st = -1;
        EXPECT_EQ(load_setup_file(DIR, &st), r.result);
        EXPECT_EQ(st, r.status);
        EXPECT_EQ(rep.count(recording_reporter::CONSOLE, r.key), 1);
        // A set-up file that cannot be loaded is left as it was, unlike VARN.PRM, which is
        // replaced by defaults.
        EXPECT_TRUE(read("VARN.CFG") == r.bytes);
    }
    std::remove(host("VARN.CFG").c_str());
    int st = -1;
    EXPECT_EQ(load_setup_file(DIR, &st), SETUP_LOAD_OPEN);
    EXPECT_EQ(st, CFG_FAIL_OPEN);
    EXPECT_TRUE(rep.has("@OPEN_ERROR_LOADING_CFG_MESSAGE"));
}

TEST_F(setup, model_is_cut_at_twelve_characters)
{
    write("VARN.CFG", cfg_image("8.23", "ABCDEFGHIJKLMNOP"));
    ASSERT_EQ(load_setup_file(DIR), 0);
    // No row matches: row 0, whose name comes back.
    EXPECT_STREQ(control_model, "Q-1");
    EXPECT_EQ(cfg_general.console, 0);
    // This name has spaces and a v of its own, so the header cannot simply be split at the first
    // of either.
    write("VARN.CFG", cfg_image("8.23", "Jog Rev #4"));
    ASSERT_EQ(load_setup_file(DIR), 0);
    EXPECT_EQ(cfg_general.console, 19);
}

TEST_F(setup, acceleration_time_bounds)
{
    // The result is the largest time of the axes that count, held between 0.01 and 1.0. Labels N,
    // M, S and @ do not count, nor does the last axis, because p[35] is 4: in the last row its 0.9
    // is passed over and 0.6 wins.
    struct row {
        double accel[5];
        const char* labels;
        double expect;
    } rows[] = {
        {{0.001, 0.002, 0.003, 0.004, 0.005}, "XYZAB", 0.01},
        {{0.5, 0.5, 0.5, 0.5, 0.5}, "NMS@B", 0.01},
        {{0.3, 2.5, 0.5, 0.5, 0.5}, "XYZAB", 1.0},
        {{0.3, 0.6, 0.5, 0.5, 0.9}, "XYZAB", 0.6},
    };
    for (const auto& r : rows) {
        for (int i = 0; i < 5; ++i) {
            axis_table[i].label = r.labels[i];
            axis_table[i].accel_time_s = r.accel[i];
        }
        // The time is worked out during a load, so the rows have to go through the file.
        save_setup_file(DIR);
        ASSERT_EQ(load_setup_file(DIR), 0);
        EXPECT_DOUBLE_EQ(setup_accel_time, r.expect);
    }
}

TEST_F(setup, read_only_file_stays_read_only)
{
    write("VARN.CFG", cfg_image("8.23"));
    make_read_only("VARN.CFG");
    load_setup_file(DIR);
    axis_table[0].max_rate = 555.0;
    int st = -1;
    save_setup_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_TRUE(read_only("VARN.CFG"));
    // Byte 97 is max_rate of the first axis: the 80-byte header plus 17.
    EXPECT_EQ(f64_at(read("VARN.CFG"), 80 + 17), 555.0);
}

TEST_F(setup, failed_write_leaves_the_old_file_whole)
{
    std::string old = cfg_image("8.23");
    write("VARN.CFG", old);
    load_setup_file(DIR);
    setup_dirty = true;
    // Armed after the load, so the failure meets the save under test.
    dos_fault_write_once("VARN.CFG");
    int st = -1;
    save_setup_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_WRITE);
    EXPECT_TRUE(setup_dirty);
    EXPECT_TRUE(read("VARN.CFG") == old);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@WRITE_ERROR_SAVING_CFG_MESSAGE"), 1);
    EXPECT_EQ(rep.count(recording_reporter::AREA, "@WRITE_ERROR_SAVING_CFG_MESSAGE"), 1);
}

TEST_F(setup, varnconv_upgrades_what_it_shows_and_writes_nothing)
{
    cfg_policy_set(cfg_policy_varnconv());
    // Upgrades from 5.2 would also set parameters such as p[65]. Without a block they must skip
    // that, and the load must not create one.
    varnsetp_reset();  // no parameter block loaded
    std::string original = cfg_image("5.2");
    write("VARN.CFG", original);
    int st = -1;
    EXPECT_EQ(load_setup_file(DIR, &st), 0);
    // The upgraded values exist in memory only. The file keeps its 5.2 layout, and no copy is set
    // aside.
    EXPECT_EQ(axis_table[0].delta_vmax, 3.0);
    EXPECT_EQ(axis_drive_table[0].motor_poles, 6);
    EXPECT_TRUE(read("VARN.CFG") == original);
    EXPECT_FALSE(exists("VARNCFG.OLD"));
    EXPECT_FALSE(exists("VARN.PRM"));
    EXPECT_FALSE(machine_info);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@LOADING_SETUP_MESSAGE"), 1);
}

}  // namespace
