// text_links.cpp - the links of the text and graphics code to other modules.
//
// text_msg is the catalogue's tmsg; the language tag is the catalogue's tag
// of the selected language (which start-up selects from machine parameter 9);
// the display type is machine parameter 7; the screen size is the set-up
// console's row of the console table; the text console is the BIOS teletype.
#include "shared/ui/text/text_links.h"

#include "pc/vga/vgadev.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"

namespace {
std::string language_tag;  // a test's choice, else the catalogue's
bool language_tag_set = false;
std::string console_transcript;
}  // namespace

const char* text_msg(const char* key)
{
    return tmsg(key);
}

double text_display_type_param()
{
    return param_value(7);
}

void text_set_display_type_param(double value)
{
    if (machine_info)
        param_set(machine_info.get(), 7, value);
}

std::string text_language_tag()
{
    if (language_tag_set)
        return language_tag;
    const std::string* tag = tmsg_list_nth(main_tmsgs.language, lang_tags_anchor);
    return tag ? *tag : std::string();
}

int text_console_screen_size()
{
    return console_current().screen_size;
}

void text_console_write(const char* text)
{
    bios_video_write(text);
    console_transcript += text;
}

const std::string& text_console_transcript()
{
    return console_transcript;
}

void text_links_reset()
{
    language_tag.clear();
    language_tag_set = false;
    console_transcript.clear();
}

void text_links_set_language_tag(const std::string& tag)
{
    language_tag = tag;
    language_tag_set = true;
}
