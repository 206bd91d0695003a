// msgdemo - shows the message boxes, the operator message area, the field
// editor, the help pictures and the screen blanker from outside.
//
//   msgdemo box TEXT MS        every Enter shows the timed box, then prints
//                              "box N ms"; other keys print "key CODE"
//   msgdemo console TEXT MS    one timed box without graphics
//   msgdemo edit MASK TEXT     edit_field at (10, 10) of work_rect, then
//                              "end KEY text 'RESULT'"
//   msgdemo help ID            help screen ID into the box at (30, 90) of
//                              work_rect, 160 x 140: "help ID result R"
//   msgdemo area TEXT...       the message area with each TEXT added
//   msgdemo blank MS           the set-up's blank time MS; keys printed
//
// Runs in a home folder that scripts/prepare-machine made, with VARN's
// reporter; headless, it ends when its key script is done.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/pictures/help.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"
#include "support/demo_start.h"
#include "support/screen_pattern.h"

namespace {

[[noreturn]] void print_keys()
{
    for (;;) {
        key_code k = get_key();
        std::printf("key %d\n", k);
        std::fflush(stdout);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: msgdemo box TEXT MS | console TEXT MS | edit MASK TEXT | help ID | area TEXT... | "
                         "blank MS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    demo_options o;
    o.graphics = mode != "console";
    if (demo_start(o) != 0) {
        std::fprintf(stderr, "msgdemo: graphics could not start\n");
        return 1;
    }
    varn_reporter reporter;
    reporter_set(&reporter);
    screen_saver(2);
    if (o.graphics) {
        fill_pattern();
        std::fprintf(stderr, "work_rect %d %d %d %d\nmessage_rect %d %d %d %d\n", work_rect.x1, work_rect.y1,
                     work_rect.x2, work_rect.y2, message_rect.x1, message_rect.y1, message_rect.x2,
                     message_rect.y2);
    }

    if (mode == "console" && argc == 4) {
        msg_box_timed(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (mode == "box" && argc == 4) {
        const int32_t ms = std::atoi(argv[3]);
        for (;;) {
            key_code k = get_key();
            if (k == KEY_ENTER) {
                const int32_t start = time_ms();
                msg_box_timed(argv[2], ms);
                std::printf("box %u ms\n", time_since_ms(start));
            } else {
                std::printf("key %d\n", k);
            }
            std::fflush(stdout);
        }
    }
    if (mode == "edit" && argc == 4) {
        char text[128];
        std::snprintf(text, sizeof text, "%s", argv[3]);
        gr_set_viewport(&work_rect);
        text_scheme_select(1);
        text_set_colors(clr_field_text, clr_field_bg);
        key_code k = edit_field(text, argv[2], 10, 10);
        std::printf("end %d text '%s'\n", k, text);
        return 0;
    }
    if (mode == "help" && argc == 3) {
        help_open();
        const int id = std::atoi(argv[2]);
        view_rect box{work_rect.x1 + 30, work_rect.y1 + 90, work_rect.x1 + 30 + 159, work_rect.y1 + 90 + 139};
        std::printf("help %d result %d\n", id, help_screen_show(&box, id));
        std::fflush(stdout);
        print_keys();
    }
    if (mode == "area") {
        op_message_init();
        op_message(OP_REDRAW, "");
        for (int i = 2; i < argc; ++i)
            op_message(OP_ADD, argv[i]);
        print_keys();
    }
    if (mode == "blank" && argc == 3) {
        cfg_general.screen_blank_ms = std::atoi(argv[2]);
        print_keys();
    }
    return usage();
}
