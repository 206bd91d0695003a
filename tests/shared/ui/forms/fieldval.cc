// fieldval - the form manager's field values from outside: formatting,
// parsing and bit groups of one field in slot 0.
//
//   fieldval format TYPE WIDTH DECIMALS VALUE [zero] [masked] [label=V:TEXT ...]
//   fieldval parse TYPE WIDTH DECIMALS TEXT
//   fieldval bits TYPE VARIABLE SHIFT COUNT STORE
//
// TYPE is the field type code (1 double ... 12 uint8 choice, 13 text).  Every
// message box is printed as "box MS TEXT".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "support/demo_start.h"

namespace {

// The boxes shown so far, as lines; then forgotten.
box_recorder* g_boxes = nullptr;

void print_boxes()
{
    for (const box_event& e : g_boxes->events)
        if (e.kind == box_event::BOX)
            std::printf("box %d %s\n", static_cast<int>(e.value), e.text.c_str());
    g_boxes->events.clear();
}

int usage()
{
    std::fprintf(stderr,
                 "usage: fieldval format TYPE WIDTH DECIMALS VALUE [zero] [masked] [label=V:TEXT ...]\n"
                 "       fieldval parse TYPE WIDTH DECIMALS TEXT\n"
                 "       fieldval bits TYPE VARIABLE SHIFT COUNT STORE\n");
    return 2;
}

bool is_real(int32_t type)
{
    return type == FT_DOUBLE || type == FT_FLOAT;
}

// The variable the field is bound to, big enough for every type.
struct variable {
    uint8_t bytes[8] = {};
    char text[FORM_TEXT_SIZE] = {};
};

// The number of a command-line word (hexadecimal with 0x).
long long number_of(const char* word)
{
    return std::strtoll(word, nullptr, 0);
}

template <typename T>
void put(variable* v, T value)
{
    std::memcpy(v->bytes, &value, sizeof value);
}

// The working value given as text, in the type's representation.
void set_variable(variable* v, int32_t type, const char* value)
{
    switch (type) {
    case FT_DOUBLE: put(v, std::strtod(value, nullptr)); break;
    case FT_FLOAT: put(v, static_cast<float>(std::strtod(value, nullptr))); break;
    case FT_INT32: case FT_CHOICE_INT32: put(v, static_cast<int32_t>(number_of(value))); break;
    case FT_UINT32: case FT_CHOICE_UINT32: put(v, static_cast<uint32_t>(number_of(value))); break;
    case FT_INT16: case FT_CHOICE_INT16: put(v, static_cast<int16_t>(number_of(value))); break;
    case FT_UINT16: case FT_CHOICE_UINT16: put(v, static_cast<uint16_t>(number_of(value))); break;
    case FT_UINT8: case FT_CHOICE_UINT8: put(v, static_cast<uint8_t>(number_of(value))); break;
    case FT_TEXT: std::snprintf(v->text, sizeof v->text, "%s", value); break;
    default: break;
    }
}

// Types the current field and binds it to the variable.
void bind(variable* v, int32_t type, int width, int decimals, int zero)
{
    void* b = v->bytes;
    switch (type) {
    case FT_DOUBLE: menu_field_double(static_cast<double*>(b), width, decimals); break;
    case FT_FLOAT: menu_field_float(static_cast<float*>(b), width, decimals); break;
    case FT_INT32: menu_field_int(static_cast<int32_t*>(b), width, zero); break;
    case FT_UINT32: menu_field_uint(static_cast<uint32_t*>(b), width, zero); break;
    case FT_INT16: menu_field_short(static_cast<int16_t*>(b), width, zero); break;
    case FT_UINT16: menu_field_ushort(static_cast<uint16_t*>(b), width, zero); break;
    case FT_UINT8: menu_field_byte(static_cast<uint8_t*>(b), width, zero); break;
    case FT_CHOICE_INT32: menu_choice_int(static_cast<int32_t*>(b)); break;
    case FT_CHOICE_UINT32: menu_choice_uint(static_cast<uint32_t*>(b)); break;
    case FT_CHOICE_INT16: menu_choice_short(static_cast<int16_t*>(b)); break;
    case FT_CHOICE_UINT16: menu_choice_ushort(static_cast<uint16_t*>(b)); break;
    case FT_CHOICE_UINT8: menu_choice_byte(static_cast<uint8_t*>(b)); break;
    case FT_TEXT: menu_field_string(v->text, width); break;
    default: break;
    }
}

// A value label (types 1 to 7) or a choice (8 to 12) from "V:TEXT".
void add_label(int32_t type, const char* spec)
{
    const char* colon = std::strchr(spec, ':');
    const std::string value(spec, colon ? static_cast<size_t>(colon - spec) : std::strlen(spec));
    const char* text = colon ? colon + 1 : "";
    const long long n = number_of(value.c_str());
    switch (type) {
    case FT_DOUBLE: menu_label_double(std::strtod(value.c_str(), nullptr), text); break;
    case FT_FLOAT: menu_label_float(static_cast<float>(std::strtod(value.c_str(), nullptr)), text); break;
    case FT_INT32: menu_label_int(static_cast<int32_t>(n), text); break;
    case FT_UINT32: menu_label_uint(static_cast<uint32_t>(n), text); break;
    case FT_INT16: menu_label_short(static_cast<int16_t>(n), text); break;
    case FT_UINT16: menu_label_ushort(static_cast<uint16_t>(n), text); break;
    case FT_UINT8: menu_label_byte(static_cast<uint8_t>(n), text); break;
    default: menu_add_choice(static_cast<int>(n), text); break;
    }
}

// One row with one field of the type; the field's id is 1 in row 1.
void build(variable* v, int32_t type, int width, int decimals, int zero, int32_t flags)
{
    menu_select(0);
    menu_init(&screen_rect, 0, 0, 1, 2, 0);
    menu_add_row(1);
    menu_add_field(1, 200, FA_LEFT, flags);
    bind(v, type, width, decimals, zero);
}

int run_format(int argc, char** argv)
{
    if (argc < 6)
        return usage();
    const int32_t type = static_cast<int32_t>(number_of(argv[2]));
    int zero = 0;
    int32_t flags = 0;
    std::vector<const char*> labels;
    for (int k = 6; k < argc; ++k) {
        if (!std::strcmp(argv[k], "zero"))
            zero = 1;
        else if (!std::strcmp(argv[k], "masked"))
            flags |= FF_MASKED;
        else if (!std::strncmp(argv[k], "label=", 6))
            labels.push_back(argv[k] + 6);
        else
            return usage();
    }
    variable v;
    set_variable(&v, type, argv[5]);
    build(&v, type, std::atoi(argv[3]), std::atoi(argv[4]), zero, flags);
    for (const char* l : labels)
        add_label(type, l);
    char text[FORM_TEXT_SIZE];
    const int r = menu_format_value(menu_find_field(1, 1), text);
    std::printf("text '%s' result %d\n", text, r);
    return 0;
}

// The working value of the field, read back by its type: reals with %.10g,
// integers as integers.
std::string field_value(int32_t type)
{
    char out[64];
    switch (type) {
    case FT_DOUBLE: std::snprintf(out, sizeof out, "%.10g", menu_get_double(1, 1)); break;
    case FT_FLOAT: std::snprintf(out, sizeof out, "%.10g", static_cast<double>(menu_get_float(1, 1))); break;
    case FT_UINT32: case FT_CHOICE_UINT32: std::snprintf(out, sizeof out, "%lu", static_cast<unsigned long>(menu_get_uint(1, 1))); break;
    case FT_INT16: case FT_CHOICE_INT16: std::snprintf(out, sizeof out, "%d", menu_get_short(1, 1)); break;
    case FT_UINT16: case FT_CHOICE_UINT16: std::snprintf(out, sizeof out, "%d", menu_get_ushort(1, 1)); break;
    case FT_UINT8: case FT_CHOICE_UINT8: std::snprintf(out, sizeof out, "%d", menu_get_byte(1, 1)); break;
    default: std::snprintf(out, sizeof out, "%d", menu_get_int(1, 1)); break;
    }
    return out;
}

// Sets the field's working value from bytes in the type's representation.
void set_field(int32_t type, const uint8_t* bytes)
{
    variable v;
    std::memcpy(v.bytes, bytes, sizeof v.bytes);
    const void* b = v.bytes;
    switch (type) {
    case FT_DOUBLE: menu_set_double(1, 1, *static_cast<const double*>(b)); break;
    case FT_FLOAT: menu_set_float(1, 1, *static_cast<const float*>(b)); break;
    case FT_UINT32: case FT_CHOICE_UINT32: menu_set_uint(1, 1, *static_cast<const uint32_t*>(b)); break;
    case FT_INT16: case FT_CHOICE_INT16: menu_set_short(1, 1, *static_cast<const int16_t*>(b)); break;
    case FT_UINT16: case FT_CHOICE_UINT16: menu_set_ushort(1, 1, *static_cast<const uint16_t*>(b)); break;
    case FT_UINT8: case FT_CHOICE_UINT8: menu_set_byte(1, 1, bytes[0]); break;
    default: menu_set_int(1, 1, *static_cast<const int32_t*>(b)); break;
    }
}

int run_parse(int argc, char** argv)
{
    if (argc != 6)
        return usage();
    const int32_t type = static_cast<int32_t>(number_of(argv[2]));
    variable v;
    build(&v, type, std::atoi(argv[3]), std::atoi(argv[4]), 0, 0);
    const form_field* f = menu_find_field(1, 1);
    uint8_t value[8] = {};
    const int r = f ? menu_parse_value(type, f->width, f->decimals, argv[5], value) : -1;
    std::fflush(stdout);
    print_boxes();
    if (r != 0) {
        std::printf("result -1\n");
        return 0;
    }
    set_field(type, value);
    std::printf("value %s result 0\n", field_value(type).c_str());
    return 0;
}

int run_bits(int argc, char** argv)
{
    if (argc != 7)
        return usage();
    const int32_t type = static_cast<int32_t>(number_of(argv[2]));
    if (type < FT_DOUBLE || type > FT_CHOICE_UINT8)
        return usage();
    variable v;
    put(&v, static_cast<uint64_t>(number_of(argv[3])));
    build(&v, type, 10, 0, 0, 0);
    menu_field_bits(std::atoi(argv[4]), std::atoi(argv[5]));
    std::printf("field %s\n", field_value(type).c_str());
    variable store;
    set_variable(&store, is_real(type) ? type : FT_INT32, argv[6]);
    if (is_real(type))
        set_field(type, store.bytes);
    else
        menu_set_int(1, 1, static_cast<int32_t>(number_of(argv[6])));
    menu_store_all();
    uint64_t word = 0;
    std::memcpy(&word, v.bytes, static_cast<size_t>(form_type_size(type)));
    std::printf("variable 0x%04llX\n", static_cast<unsigned long long>(word));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    box_recorder boxes;
    g_boxes = &boxes;
    demo_options o;
    o.graphics = false;
    o.front_options = FRONT_NO_OPERATOR_ESC;
    demo_start(o);
    int r;
    if (!std::strcmp(argv[1], "format"))
        r = run_format(argc, argv);
    else if (!std::strcmp(argv[1], "parse"))
        r = run_parse(argc, argv);
    else if (!std::strcmp(argv[1], "bits"))
        r = run_bits(argc, argv);
    else
        r = usage();
    print_boxes();
    menuboss_reset();
    front_close();
    return r;
}
