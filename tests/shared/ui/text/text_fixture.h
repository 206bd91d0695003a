// text_fixture.h - a temporary machine root with fonts for the text tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/bios/clock.h"
#include "shared/ui/text/hxf.h"
#include "shared/ui/text/text.h"
#include "shared/ui/text/text_links.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/varntime.h"
#include "support/temp_root.h"

// The folder where the build writes the screen fonts.
inline std::string built_font_dir()
{
    return std::string(VARN_BINARY_DIR) + "/fonts";
}

// Copies the built fonts into the home folder C:\VARN of a root.
inline void copy_built_fonts(const temp_root& root)
{
    for (const auto& e : std::filesystem::directory_iterator(built_font_dir()))
        if (e.path().extension() == ".HXF")
            std::filesystem::copy_file(e.path(), root.host("C/VARN/" + e.path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
}

// Copies the built pictures (help pictures, varn.pic, the BMP files and
// their BMPS folder) into the home folder C:\VARN of a root.
inline void copy_built_pictures(const temp_root& root)
{
    namespace fs = std::filesystem;
    fs::path from = std::string(VARN_BINARY_DIR) + "/pictures";
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        if (!e.is_regular_file() || e.path().extension() == ".tmp")
            continue;
        fs::path to = root.host("C/VARN/" + fs::relative(e.path(), from).string());
        fs::create_directories(to.parent_path());
        fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    }
}

// A glyph of an HXF text: header and rows.
inline std::string hxf_glyph(int code, std::initializer_list<const char*> rows)
{
    char head[16];
    snprintf(head, sizeof head, "0x%04X\n", code);
    std::string s = head;
    for (const char* r : rows)
        s += std::string(r) + "\n";
    return s;
}

// A font of solid blocks: every code of the text gets w x h set pixels.
inline std::string hxf_blocks(const std::string& codes, int w, int h)
{
    std::string s;
    for (unsigned char c : codes) {
        char head[16];
        snprintf(head, sizeof head, "0x%02X\n", c);
        s += head;
        for (int r = 0; r < h; ++r)
            s += std::string(static_cast<size_t>(w), 'O') + "\n";
    }
    return s;
}

// Puts the text modules back to their start state, with the clock simulated
// so that the reader's pauses pass at once.
// Machine parameter 7 (display type) for a test.
inline void text_links_set_display_type(double value)
{
    if (!machine_info)
        init_setp();
    param_set(machine_info.get(), 7, value);
}

// The set-up's console row becomes the first one with that display size.
inline void text_links_set_console_screen_size(int size)
{
    for (int row = 0; row < CONSOLE_MODEL_COUNT; ++row)
        if (console_table[row].screen_size == size) {
            cfg_general.console = static_cast<uint8_t>(row);
            return;
        }
    ADD_FAILURE() << "no console row of display size " << size;
}

inline const std::string& text_links_console_output()
{
    return text_console_transcript();
}

inline void text_modules_reset()
{
    pc_clock_reset();
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    pc_clock_set_start(2026, 3, 4, 10, 0, 0);
    pc_clock_set_step_us(100000);
    text_reset();
    hxf_reset();
    text_links_reset();
    text_links_set_display_type(0);
    text_links_set_console_screen_size(0);
    varntime_reset();
}
