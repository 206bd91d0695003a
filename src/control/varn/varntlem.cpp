// varntlem.cpp - the tool library editor: a table of ten of the 200 tools
// in the grid menu (kind 6), edited in a private copy that reaches the
// library and varn.tl on Save, with the changer bins by P160.
#include "control/varn/varntlem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "control/machine/varnplc.h"
#include "control/run/runframe.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varnoled.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/text/text.h"

namespace {

// Shows the tool library as a ten-row window and keeps edits in a private copy until the operator
// saves. tool_library_editor allocates the copy, installs tool_table_callback as the table hook
// and loops on grid_menu_loop, sending its events to cell_edit, clear_all or bins_init. Edits land
// first in the grid's cell texts, and take_cells parses them into g_edit before the window moves
// or a save reads the copy. The window's top row is kept in the job record, so it outlasts the
// editor. On the way out TABLE_COMMIT copies g_edit over mill_tools, while ESC drops it.
constexpr int ROWS = 10;
// The table has 201 entries because index 0 counts but is not shown: a top of 191 puts tools 191
// to 200 in the last window.
constexpr int TOP_MAX = MILL_TOOL_ROWS - ROWS;  // 191
constexpr int NO_TOOL = 255;
constexpr int PARAM_CHANGER = 160;
constexpr int PARAM_BINS = 161;

using tool_rows = std::array<mill_tool_entry, MILL_TOOL_ROWS>;

int g_fail_at = 0;
// Set only while the editor is open. The callback can still be called without it: take_cells then
// does nothing and scrolling fills the rows from mill_tools.
std::unique_ptr<tool_rows> g_edit;

// The editor's working values while it is open.
struct editor_values {
    int opening_spindle = NO_TOOL;  // the tool that held bin 0 on opening
    int bin0_tool = NO_TOOL;        // the tool last given bin 0
    bool changed = false;
} g_ed;

int changer_kind()
{
    return static_cast<int>(param_value(PARAM_CHANGER));
}

int bin_count()
{
    const double v = param_value(PARAM_BINS);
    return std::isfinite(v) && std::fabs(v) < 1e6 ? static_cast<int>(v) : 0;
}

int16_t& table_top()
{
    // Returned by reference, so scrolling and clamping write straight into the job record.
    // job_record must not be null; tool_table_callback checks that before it gets here.
    return job_record->edit_rows[0];
}

char* cell(int col, int row)
{
    // Columns and rows count from 1 here, while the grid's own arrays count from 0.
    return grid_state.cell[col - 1][row - 1];
}

void cell_set(int col, int row, const char* fmt, long value)
{
    std::snprintf(cell(col, row), GRID_CELL_SIZE, fmt, value);
}

std::string text_of(const char* key)
{
    return tmsg(key);
}

void fill_row(int row, int tool, const mill_tool_entry& e)
{
    cell_set(1, row, "%3.3ld", tool);
    if (e.atc_bin == -1)
        std::snprintf(cell(2, row), GRID_CELL_SIZE, "---");
    else
        cell_set(2, row, "%3.3ld", e.atc_bin);
    cell_set(3, row, "%3.3ld", e.h_number);
    cell_set(4, row, "%3.3ld", e.d_number);
    const char* coolant = e.coolant == 8 ? "@FLOOD_SYMBOL" : e.coolant == 7 ? "@MIST_SYMBOL" : "@COOLANT_OFF_SYMBOL";
    std::snprintf(cell(5, row), GRID_CELL_SIZE, "%s", tmsg(coolant));
    const char* dir = e.spindle_dir == 3 ? "@CW" : e.spindle_dir == 4 ? "@CCW" : "@OFF_TXT";
    std::snprintf(cell(6, row), GRID_CELL_SIZE, "%s", tmsg(dir));
    cell_set(7, row, "%5ld", e.spindle_speed);
    // The stored description may fill its field with no NUL, so it is copied into a buffer one
    // byte longer before it is formatted as a string.
    char description[sizeof e.description + 1] = {};
    std::memcpy(description, e.description, sizeof e.description);
    std::snprintf(cell(8, row), GRID_CELL_SIZE, "%-19.19s", description);
}

void fill_rows(const tool_rows& from)
{
    for (int r = 1; r <= ROWS; ++r)
        fill_row(r, table_top() + r - 1, from[table_top() + r - 1]);
}

// The cells of the ten rows into the edit copy.
void take_cells()
{
    if (!g_edit)
        return;
    for (int r = 1; r <= ROWS; ++r) {
        mill_tool_entry& e = (*g_edit)[table_top() + r - 1];
        // The reverse of fill_row: "---" stands for bin -1. Whatever changes the display of a bin
        // in one of the two functions has to change it in the other.
        if (std::strcmp(cell(2, r), "---") == 0) {
            e.atc_bin = -1;
            e.putback = 0;
        } else {
            e.atc_bin = static_cast<int16_t>(std::atoi(cell(2, r)));
        }
        e.h_number = static_cast<int16_t>(std::atoi(cell(3, r)));
        e.d_number = static_cast<int16_t>(std::atoi(cell(4, r)));
        // The cells hold the translated texts, so they are compared with the same message keys
        // fill_row used. A text that matches neither key becomes 9 here, and 5 for the spindle
        // direction.
        e.coolant = text_of("@FLOOD_SYMBOL") == cell(5, r) ? 8 : text_of("@MIST_SYMBOL") == cell(5, r) ? 7 : 9;
        e.spindle_dir = text_of("@CW") == cell(6, r) ? 3 : text_of("@CCW") == cell(6, r) ? 4 : 5;
        e.spindle_speed = static_cast<int32_t>(std::atol(cell(7, r)));
        // Clearing the field first leaves no remains of a longer old description behind the new
        // one.
        std::memset(e.description, 0, sizeof e.description);
        std::snprintf(e.description, sizeof e.description, "%s", cell(8, r));
    }
}

// The letters beside every row.
void row_letters()
{
    view_rect saved;
    // The letters are placed by the grid's own coordinates, so its rectangle is made the viewport
    // for the drawing and the caller's is put back afterwards.
    gr_get_viewport(&saved);
    gr_set_viewport(&grid_state.rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    const char* letters[3] = {tmsg("T"), tmsg("H"), tmsg("D")};
    const int columns[3] = {1, 3, 4};
    for (int r = 0; r < ROWS; ++r)
        for (int i = 0; i < 3; ++i)
            text_draw(letters[i], grid_state.column_x[columns[i] - 1] - 10, grid_state.row_y[r]);
    gr_set_viewport(&saved);
}

void table_set_up()
{
    grid_state.rows = ROWS;
    grid_state.columns = 8;
    grid_state.kind = 6;
    grid_state.left_margin = 3;
    // The top comes from the job record and may hold anything. Below 1 it would show index 0 or
    // read before the table, above 191 the tenth row would read past its end.
    table_top() = static_cast<int16_t>(std::clamp<int>(table_top(), 1, TOP_MAX));
    static const int widths[8] = {6, 3, 7, 6, 7, 8, 6, 24};
    static const char* const masks[8] = {"", "###", "###", "###", "", "", "#####", "XXXXXXXXXXXXXXXXXXX"};
    // With changer kind 0 the cursor passes over the bin column, so bins cannot be typed.
    const int32_t kinds[8] = {GRID_SKIPPED, changer_kind() == 0 ? GRID_SKIPPED : GRID_EDITABLE,
                              GRID_EDITABLE, GRID_EDITABLE, GRID_TOGGLE, GRID_TOGGLE, GRID_EDITABLE, GRID_EDITABLE};
    for (int c = 0; c < 8; ++c) {
        grid_state.column_width[c] = widths[c];
        std::snprintf(grid_state.column_mask[c], GRID_MASK_SIZE, "%s", masks[c]);
        grid_state.column_kind[c] = kinds[c];
    }
    fill_rows(*mill_tools);
    const char* titles[1] = {tmsg("@TOOL_LIBRARY_TITLE")};
    const char* headers[8] = {tmsg("Tool"),    tmsg(" Bin"),    tmsg("Ht."),   tmsg("Dia. "),
                              tmsg("Coolant"), tmsg("Spindle"), tmsg("Speed"), tmsg("Description")};
    // The edit copy takes the library's contents just after this, so TABLE_SET_UP has to run
    // before anything relies on g_edit.
    grid_menu_draw(titles, 1, headers, nullptr, nullptr);
    if (g_edit)
        *g_edit = *mill_tools;
    row_letters();
}

}  // namespace

void table_scroll(int16_t* top, int action, int count, int32_t* done, void (*take_cells)(), void (*fill_rows)())
{
    int to = 0;
    // Moves by count but stops at the ends: with count 10, top 15 goes to 5, 5 goes to 1, and 1
    // gives -1, no move. Downwards 185 goes to 191. A count of 0 keeps the top and only takes the
    // cells and refills them.
    if (action == TABLE_SCROLL_UP)
        to = *top - count > 0 ? *top - count : *top <= 1 ? -1 : 1;
    else
        to = *top + count <= TOP_MAX ? *top + count : *top >= TOP_MAX ? -1 : TOP_MAX;
    if (to < 0) {
        if (done)
            *done = 0;
        return;
    }
    // The cells must be taken before the top changes, since take_cells finds each row's tool from
    // the top; the other order would write the old rows' texts into other tools.
    take_cells();
    *top = static_cast<int16_t>(to);
    fill_rows();
    grid_menu_cells();
}

void tool_table_callback(int action, int count, int32_t* done)
{
    // done starts as 1 and only a scroll already at its end sets it to 0, so a call without a job
    // record or library also reports 1.
    if (done)
        *done = 1;
    if (!job_record || !mill_tools)
        return;
    switch (action) {
    case TABLE_SET_UP: table_set_up(); break;
    case TABLE_COMMIT:
        take_cells();
        // Changes the library in memory only; writing the file is left to tool_library_editor.
        if (g_edit)
            *mill_tools = *g_edit;
        break;
    case TABLE_TAKE_CELLS: take_cells(); break;
    case TABLE_SCROLL_UP:
    case TABLE_SCROLL_DOWN:
        table_scroll(&table_top(), action, count, done, take_cells, [] { fill_rows(g_edit ? *g_edit : *mill_tools); });
        break;
    default: break;
    }
}

void library_screen_take()
{
    dro_update(0);
    status_window_draw(0);
}

void library_screen_give_back()
{
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    gr_clear_viewport();
    dro_update(1);
    status_window_draw(1);
    status_display(2);
}

void library_edit_fail_alloc_at(int n)
{
    g_fail_at = n > 0 ? n : 0;
}

bool library_edit_alloc_fails()
{
    // Counts down one per call: after a setting of 2 the first call passes and the second fails.
    // It then rests at 0 and later calls pass.
    return g_fail_at > 0 && --g_fail_at == 0;
}

const mill_tool_entry* tool_edit_copy()
{
    return g_edit ? g_edit->data() : nullptr;
}

namespace {

// What an edit came to.
enum class edit_result { ACCEPTED, INVALID };

void redraw_from_edit_copy()
{
    int32_t done = 0;
    // A scroll by 0 rows brings the cells into the edit copy and writes them back in their
    // standard form, without moving the window.
    tool_table_callback(TABLE_SCROLL_UP, 0, &done);
    grid_menu_cells();
}

// The integer of a cell text as the table reads it (leading blanks
// skipped): an entry that reads 0 but does not begin with '0' (empty,
// letters) is -1.
int bin_value(const char* text)
{
    while (*text == ' ')
        ++text;
    // So "000" is bin 0, while an empty cell or letters give -1, no bin.
    const int a = std::atoi(text);
    return a == 0 && *text != '0' ? -1 : a;
}

void spindle_box()
{
    msg_box_wait_key(tmsg("Tool in spindle cannot be changed.\nUse <F3> Init."));
}

edit_result bin_edit(int row, const char* text)
{
    const int kind = changer_kind();
    const int tool = table_top() + row - 1;
    const int a = bin_value(text);
    // With kind 1 the tool that held bin 0 on opening is fixed. The box explains this and the edit
    // still counts as accepted, so no invalid value message follows; the cell keeps its old text.
    if (kind == 1 && tool == g_ed.opening_spindle) {
        spindle_box();
    } else if (a != 0 && a >= -1 && a <= bin_count()) {
        if (a == -1)
            std::snprintf(cell(2, row), GRID_CELL_SIZE, "---");
        else
            cell_set(2, row, "%3.3ld", a);
    } else if (a == 0) {
        if (kind == 1) {
            spindle_box();
        } else if (kind == 2) {
            // Only one tool may hold bin 0. If tool 7 has it, a 0 for tool 12 is refused until
            // tool 7 gets another bin. The test reads the edit copy, which is current because each
            // accepted bin edit ends in redraw_from_edit_copy.
            if (g_ed.bin0_tool == NO_TOOL || g_ed.bin0_tool == tool || (*g_edit)[g_ed.bin0_tool].atc_bin != 0) {
                g_ed.bin0_tool = tool;
                cell_set(2, row, "%3.3ld", 0);
            } else {
                msg_box_wait_key(tmsg("Tool Bin Error - Only one tool can have\na value of zero (0).\nClear the "
                                      "current tool in spindle\nbefore specifying a new one."));
            }
        }
    } else {
        return edit_result::INVALID;
    }
    redraw_from_edit_copy();
    return edit_result::ACCEPTED;
}

// An integer cell within lo .. hi in the format; INVALID otherwise.
edit_result number_edit(int col, int row, const char* text, long lo, long hi, const char* fmt)
{
    // An empty or non-numeric text reads as 0: refused for the H and D numbers, which start at 1,
    // but accepted as a spindle speed of 0.
    const long v = std::atol(text);
    if (v < lo || v > hi)
        return edit_result::INVALID;
    cell_set(col, row, fmt, v);
    return edit_result::ACCEPTED;
}

// The next text of a toggled cell among three.
void toggle(int col, int row, const char* a, const char* b, const char* c)
{
    // The cell holds translated text while a, b and c are message keys, so each key is translated
    // for the comparison. The order runs a, b, c and back to a, and an unknown text also goes to
    // a.
    const std::string now = cell(col, row);
    const char* next = now == text_of(a) ? b : now == text_of(b) ? c : a;
    std::snprintf(cell(col, row), GRID_CELL_SIZE, "%s", tmsg(next));
}

edit_result cell_edit(int col, int row, const char* text)
{
    switch (col) {
    case 2: return bin_edit(row, text);
    case 3:
    case 4: return number_edit(col, row, text, 1, 200, "%3.3ld");
    case 5: toggle(5, row, "@FLOOD_SYMBOL", "@MIST_SYMBOL", "@COOLANT_OFF_SYMBOL"); break;
    case 6: toggle(6, row, "@CW", "@CCW", "@OFF_TXT"); break;
    case 7: return number_edit(col, row, text, 0, 99999, "%5ld");
    case 8: std::snprintf(cell(8, row), GRID_CELL_SIZE, "%-19.19s", text); break;
    default: break;
    }
    return edit_result::ACCEPTED;
}

void invalid_value(int col)
{
    if (col == 2)
        msg_box_timed(tmsg_fmt("Invalid value.  Bin must be between\n-1 and %d", bin_count()).c_str(), 1000);
    else
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
}

// Save: the spindle tool from the edit copy into the job.
void save_spindle_tool()
{
    int32_t done = 0;
    // The latest edits may exist only in the cells, so they are taken into the copy before it is
    // searched for bin 0.
    tool_table_callback(TABLE_TAKE_CELLS, 0, &done);
    int spindle = NO_TOOL;
    // The search starts at tool 1 and the lowest tool with bin 0 wins. When there is none, 255
    // goes into the job as the tool in the spindle.
    for (int t = 1; t < MILL_TOOL_ROWS; ++t)
        if ((*g_edit)[t].atc_bin == 0) {
            spindle = t;
            break;
        }
    if (spindle == NO_TOOL && changer_kind() == 1)
        msg_box_wait_key(tmsg("Warning: No tool in spindle."));
    job_record->tool_in_spindle = static_cast<int16_t>(spindle);
    save_job_file(home_dir);
}

void clear_all()
{
    if (changer_kind() != 2)
        return;
    const int32_t key = msg_box_wait_key(tmsg("Warning: All bin numbers will be cleared.\nAre you sure? (Y/N)"));
    if (key == 'Y' || key == 'y') {
        for (mill_tool_entry& e : *g_edit) {
            e.atc_bin = -1;
            e.putback = 0;
        }
        // The visible cells must be cleared along with the copy; otherwise the next take_cells
        // would read the old bins from them and put them back.
        for (int r = 1; r <= ROWS; ++r)
            std::snprintf(cell(2, r), GRID_CELL_SIZE, "---");
        g_ed.changed = true;
    }
    grid_menu_cells();
}

void wait_for(const char* text, int32_t key)
{
    // Any other key brings the box up again, so the sequence in bins_init cannot go on until the
    // operator gives the expected answer.
    while (msg_box_wait_key(tmsg(text)) != key) {
    }
}

// Init; true when the editor ends as after Save.
bool bins_init()
{
    if (plc_bit(155)) {
        msg_box_wait_key(tmsg("***** WARNING *****\nThere is a fault preventing initialization.\nClear all faults and "
                              "retry."));
        return false;
    }
    const int32_t key =
        msg_box_wait_key(tmsg("***** WARNING *****\nAll bin numbers will be initialized.\nAre you sure? (Y/N)"));
    if (key != 'Y' && key != 'y')
        return false;
    const int kind = changer_kind();
    // The order matters for kind 1: the operator first brings the carousel to bin 1, then block 18
    // runs, and only then is tool 1 to be placed in the spindle.
    if (kind == 1) {
        wait_for("The PLC system must be initialized.\nUse the tool index keys to rotate the carousel to bin #1\nand "
                 "then press '1' to continue with PLC initialization.",
                 '1');
        m_code_block_run(18, 0);
        wait_for("***** WARNING *****\nTool #1 should be placed into the spindle.\nCarousel bin #1 MUST be "
                 "empty.\nPress '2' to exit and complete these tasks.",
                 '2');
    }
    int32_t done = 0;
    // Keeps edits in the other columns of the visible rows, which the refill from the copy below
    // would otherwise overwrite.
    tool_table_callback(TABLE_TAKE_CELLS, 0, &done);
    const int bins = std::min(bin_count(), MILL_TOOL_ROWS - 1);
    // With 24 bins, tools 2 to 24 get the bin of their own number, tools from 25 on get -1, and
    // tool 1 is then set to 0 as the one in the spindle.
    for (int t = 1; t < MILL_TOOL_ROWS; ++t) {
        (*g_edit)[t].atc_bin = static_cast<int16_t>(t <= bins ? t : -1);
        (*g_edit)[t].putback = 0;
    }
    (*g_edit)[1].atc_bin = 0;
    if (kind == 1)
        (*g_edit)[1].putback = 1;
    g_ed.bin0_tool = 1;
    g_ed.changed = true;
    fill_rows(*g_edit);
    // With kind 1 the caller saves and closes at once; with the others the editor stays open and
    // the new bins can still be dropped with ESC.
    if (kind == 1)
        return true;
    grid_menu_cells();
    return false;
}

void softkeys()
{
    fkey_std_set(1);
    const int kind = changer_kind();
    if (kind == 0)
        return;
    const char* labels[3] = {tmsg("\\Clear\\Bin"), tmsg("\\Clear\\All"), tmsg("Init")};
    const char* names[3] = {softkey_names[0], softkey_names[1], softkey_names[2]};
    if (kind == 2) {
        fkey_set_labels(labels, names, 3);
    } else {
        // Init keeps the third key name even where Clear All is left out, so it goes by the same
        // name with every kind that shows it.
        const char* two[2] = {labels[0], labels[2]};
        const char* two_names[2] = {names[0], names[2]};
        fkey_set_labels(two, two_names, 2);
    }
}

void status_line()
{
    char text[40];
    if (changer_kind() == 0) {
        std::snprintf(text, sizeof text, "Bin fields are locked.");
    } else {
        int spindle = NO_TOOL;
        for (int t = 0; t < MILL_TOOL_ROWS; ++t)
            if ((*mill_tools)[t].atc_bin == 0) {
                spindle = t;
                break;
            }
        // Besides the text, this sets the two tools that bin_edit checks against, so it has to run
        // after g_ed is reset and before the first edit. With kind 0 both stay at NO_TOOL.
        g_ed.opening_spindle = g_ed.bin0_tool = spindle;
        if (spindle == NO_TOOL)
            std::snprintf(text, sizeof text, "Tool in spindle: None");
        else
            std::snprintf(text, sizeof text, "Tool in spindle: %d", spindle);
    }
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw(text, 10, 190);
}

bool continues(int32_t event)
{
    // Any event not listed here ends the editor's loop.
    return event == GRID_EV_CHANGED || event == GRID_EV_EDIT_ACCEPT || event == 31 || event == 32 || event == 33 ||
           event == GRID_EV_ACCEPT;
}

}  // namespace

void tool_library_editor()
{
    // The allocation does not throw, so a failure ends in a message before the hook is installed
    // or the screen touched.
    if (library_edit_alloc_fails() || !(g_edit = std::unique_ptr<tool_rows>(new (std::nothrow) tool_rows))) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    services().tool_table_display = tool_table_callback;
    g_ed = editor_values{};
    idle_prompt_kind = 0;
    library_screen_take();
    softkeys();
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    gr_clear_viewport();
    int32_t done = 0;
    tool_table_callback(TABLE_SET_UP, 0, &done);
    status_line();

    char text[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    for (;;) {
        grid_menu_loop(text, &row, &col, &event);
        if (!continues(event))
            break;
        if (event == GRID_EV_ACCEPT) {
            save_spindle_tool();
            break;
        }
        // Event 33 is Init. When it reports true the event becomes GRID_EV_ACCEPT, so the code
        // after the loop commits as it does for a save.
        if (event == 33) {
            if (bins_init()) {
                save_spindle_tool();
                event = GRID_EV_ACCEPT;
                break;
            }
            continue;
        }
        if (event == 32 && changer_kind() == 2) {
            clear_all();
            continue;
        }
        // Clear Bin is handled as if -1 had been typed into the bin column, so the check on the
        // tool in the spindle applies to it too.
        if (event == 31)
            std::snprintf(text, sizeof text, "-1");
        const int edited_col = event == 31 || event == 32 ? 2 : col;
        if (cell_edit(edited_col, row, text) == edit_result::INVALID) {
            invalid_value(edited_col);
            // The event is also an input to grid_menu_loop, so this tells it to go on with the
            // refused edit. An invalid value therefore never reaches the save below, even when the
            // edit came with an accept.
            event = GRID_EV_EDIT_AGAIN;
            continue;
        }
        g_ed.changed = true;
        if (event == GRID_EV_EDIT_ACCEPT) {
            save_spindle_tool();
            event = GRID_EV_ACCEPT;
            break;
        }
    }
    // Every way out but ESC commits: TABLE_COMMIT takes the visible cells once more, copies the
    // edit copy over the library, and then the file is written.
    if (event != GRID_EV_ESC) {
        tool_table_callback(TABLE_COMMIT, 0, &done);
        tool_file_save(home_dir);
    } else if (g_ed.changed) {
        msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
    }
    g_edit.reset();
    // Saved after ESC as well, because the window's top row lives in the job record and may have
    // moved even when the edits were dropped.
    save_job_file(home_dir);
    library_screen_give_back();
}
