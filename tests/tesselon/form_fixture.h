// form_fixture.h - an operation of each type in a part, its form built in
// window 6 (or run with scripted keys), for the tests of the forms.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "shared/config/varnsett.h"
#include "shared/pathm.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/varnfunc.h"
#include "tesselon/editor_fixture.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_forms.h"
#include "tesselon/tsl_rec.h"

inline int g_form_oneshot = 0;

class OpFormTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[PATH_TESSELON], "C:\\TESSELON\\");
        std::filesystem::create_directories(root.path() + "/C/TESSELON");
        std::filesystem::create_directories(root.path() + "/C/VARN");
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        tsl_part_path_set("C:\\TESSELON\\FORM.TSL");
        cfg_general.machine_units = 20;
        tsl_axis_count = 3;
        g_form_oneshot = 0;
        tsl_oneshot_kind_connect([] { return g_form_oneshot; });
        sett_alloc();
        tool_libraries_defaults();
    }
    void TearDown() override
    {
        close();
        tsl_oneshot_kind_connect(nullptr);
        path_settings[PATH_TESSELON][0] = 0;
        cfg_general.machine_units = 20;
        varnsett_reset();
        EditorTest::TearDown();
    }
    // A Header, the operation (start at from) and the End; the operation.
    tsl_op_node* place(int type, tsl_point from = {})
    {
        add(OP_HEADER);
        tsl_op_node* n = add(type);
        n->start = from;
        add(OP_END_PROGRAM);
        return n;
    }
    // The copy of node as the editor hands it to the form.
    void take(tsl_op_node* node)
    {
        close();
        tsl_list_top_row = 0;
        tsl_list_current_row = tsl_block_of_op(0, node) / 10 - 1;
        copy = op_node_dup(node);
        ASSERT_NE(copy, nullptr);
        tsl_form_op = node;
        tsl_form_copy = copy;
    }
    // The form of node built in window 6, not run.
    void build(tsl_op_node* node)
    {
        take(node);
        menu_select(TSL_WIN_FORM);
        menu_init(&module_body_rect, TSL_FORM_LEFT, TSL_FORM_TOP, 7, 2, clr_module_bg);
        form_label_width_row();
        op_form_build(copy);
        built = true;
    }
    // The whole form run with a key script; its exit key.
    int run(tsl_op_node* node, const std::string& script)
    {
        take(node);
        operator_script(script);
        return op_edit_screen();
    }
    void close()
    {
        if (built) {
            menu_select(TSL_WIN_FORM);
            menu_close();
            built = false;
        }
        op_node_free(copy);
        copy = nullptr;
        tsl_form_op = tsl_form_copy = nullptr;
    }
    // Keys on the built form: the cursor to the row's value, then the key
    // through its bindings (and the watchers).
    void press(int32_t row, key_code key, int32_t field = TSL_F_VALUE)
    {
        menu_goto_field(field, row);
        menu_post_key(key);
        menu_dispatch_key();
        menu_run_watchers();
    }
    // An entry on the built form: the value, its check and done hooks, the
    // watchers, as the line editor leaves them.
    void enter(int32_t row, double v, int32_t field = TSL_F_VALUE)
    {
        menu_goto_field(field, row);
        switch (menu_get_type(field, row)) {
        case FT_DOUBLE: menu_set_double(field, row, v); break;
        case FT_FLOAT: menu_set_float(field, row, static_cast<float>(v)); break;
        case FT_INT16: menu_set_short(field, row, static_cast<int16_t>(v)); break;
        case FT_UINT16: menu_set_ushort(field, row, static_cast<uint16_t>(v)); break;
        case FT_UINT8: menu_set_byte(field, row, static_cast<uint8_t>(v)); break;
        default: menu_set_int(field, row, static_cast<int32_t>(v)); break;
        }
        menu_request_edit(MENU_EDIT_VALUE);
        checked = menu_call_check_hook() == 1;
        menu_clear_edit();
        menu_call_done_hook();
        menu_run_watchers();
    }
    double value(int32_t row, int32_t field = TSL_F_VALUE) { return menu_get_double(field, row); }
    int32_t flags(int32_t row, int32_t field = TSL_F_VALUE) { return menu_get_flags(field, row); }
    bool exists(int32_t row) { return menu_find_row(row) != nullptr; }
    bool hidden(int32_t row) { return (flags(row) & FF_HIDDEN) != 0; }
    bool grey(int32_t row) { return (flags(row) & 0x21) == 0x21; }
    std::string text_of(int32_t row, int32_t field)
    {
        const form_field* f = menu_find_field(field, row);
        if (!f)
            return "(none)";
        char t[FORM_TEXT_SIZE];
        menu_format_value(f, t);
        return t;
    }
    std::string label(int32_t row) { return text_of(row, TSL_F_LABEL); }
    std::string shown(int32_t row, int32_t field = TSL_F_VALUE) { return text_of(row, field); }
    static int count(const box_recorder& b, const std::string& text)
    {
        int n = 0;
        for (const auto& e : b.events)
            n += e.text.find(text) != std::string::npos;
        return n;
    }

    tsl_op_node* copy = nullptr;
    bool built = false;
    bool checked = false;
};
