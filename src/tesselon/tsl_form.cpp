// tsl_form.cpp - the module's form layout and plain row builders.
#include "tesselon/tsl_form.h"

#include "shared/config/varnsetf.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"

namespace {

int32_t g_label_width = TSL_LABEL_WIDTH;

int label_width()
{
    const int32_t w = menu_get_int(TSL_F_VALUE, TSL_LABEL_WIDTH_ROW);
    return w > 0 ? w : TSL_LABEL_WIDTH;
}

void label_and_colon(int32_t id, const char* label)
{
    menu_add_row(id);
    menu_add_field(TSL_F_LABEL, label_width(), FA_LEFT, FF_LABEL | FF_NO_SELECT);
    menu_label_int(0, tmsg(label));
    menu_add_field(TSL_F_COLON, TSL_COLON_WIDTH, FA_RIGHT, FF_LABEL | FF_NO_SELECT);
    menu_label_int(0, ": ");
}

int length_decimals() { return cfg_general.machine_units == 21 ? 3 : 4; }

}  // namespace

void form_label_width_row()
{
    g_label_width = TSL_LABEL_WIDTH;
    menu_add_row(TSL_LABEL_WIDTH_ROW);
    menu_add_field(TSL_F_VALUE, 1, FA_LEFT, FF_HIDDEN);
    menu_field_int(&g_label_width, 3);
}

void form_row_length(int32_t id, const char* label, double* value)
{
    label_and_colon(id, label);
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_RIGHT, 0);
    menu_field_double(value, 10, length_decimals());
}

void form_row_length_float(int32_t id, const char* label, float* value)
{
    label_and_colon(id, label);
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_RIGHT, 0);
    menu_field_float(value, 10, length_decimals());
}

void form_row_short(int32_t id, const char* label, int16_t* value, int digits)
{
    label_and_colon(id, label);
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_RIGHT, 0);
    menu_field_short(value, digits);
}

void form_row_int(int32_t id, const char* label, int32_t* value, int digits)
{
    label_and_colon(id, label);
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_RIGHT, 0);
    menu_field_int(value, digits);
}

void form_row_choice(int32_t id, const char* label, void* value, int bits, int32_t key,
                     const char* key_label)
{
    label_and_colon(id, label);
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_LEFT, 0);
    if (bits == 8)
        menu_choice_byte(static_cast<uint8_t*>(value));
    else if (bits == 16)
        menu_choice_short(static_cast<int16_t*>(value));
    else
        menu_choice_int(static_cast<int32_t*>(value));
    if (key)
        menu_field_choice_key(key, key_label ? tmsg(key_label) : nullptr);
}

int op_edit_screen()
{
    screen_not_available("Modify");
    return 27;
}
