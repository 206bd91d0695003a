// text_links.cpp - the links of the text and graphics code to other modules.
//
// text_msg is the catalogue's tmsg; the language tag is the catalogue's tag
// of the selected language (which start-up selects from machine parameter 9).
//
// TEMPORARY STAND-INS, each to be replaced by the real call when its module
// is in:
//   text_display_type_param     -> machine_info P7           (shared/varnsetp.h)
//   text_set_display_type_param -> machine_info P7 = value   (shared/varnsetp.h)
//   text_console_screen_size    -> console_info row screen_size  (shared/varncons.h)
//   text_console_write          -> bios_video_write          (pc/vga/vgadev.h)
#include "shared/text/text_links.h"

#include "shared/tmsg.h"

namespace {
double display_type = 0;
std::string language_tag;  // a test's choice, else the catalogue's
bool language_tag_set = false;
int screen_size = 0;
std::string console_output;
}  // namespace

const char* text_msg(const char* key)
{
    return tmsg(key);
}

double text_display_type_param()
{
    return display_type;
}

void text_set_display_type_param(double value)
{
    display_type = value;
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
    return screen_size;
}

void text_console_write(const char* text)
{
    console_output += text;
}

void text_links_reset()
{
    display_type = 0;
    language_tag.clear();
    language_tag_set = false;
    screen_size = 0;
    console_output.clear();
}

void text_links_set_display_type(double value)
{
    display_type = value;
}

void text_links_set_language_tag(const std::string& tag)
{
    language_tag = tag;
    language_tag_set = true;
}

void text_links_set_console_screen_size(int size)
{
    screen_size = size;
}

const std::string& text_links_console_output()
{
    return console_output;
}
