// varndrag.cpp - the drag-factor test: its screen, the test's traverses with
// their sampling, and the merge of the results.
#include "control/setup/varndrag.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/cmdring.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/motion/varnline.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varnfeed.h"
#include "control/varn/varnhome.h"
#include "control/varn/varnscrn.h"
#include "control/varn/varntemp.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"

namespace {

// Measures the servo effort an axis needs along its travel and turns it into a plot. The menu loop
// picks an axis and hands it to drag_factor_test, which makes one drag_run object and calls run,
// then finish. run zeroes the gains, opens the .TMP file, drives to the home end and makes one
// sampled traverse each way, returning at the first step that fails. finish must follow whatever
// run returned, because it puts back the gains, closes the file and takes the card out of its run
// state. After a good test the .TMP is merged into the .OUT, which is then plotted.
constexpr int k_gain_words[3] = {2, 4, 6};  // Kg, Kv1, Ka
constexpr int k_drag_limit = 8000;
// Bounds the repeats of CC_RUN_OFF in finish, which go on only while the card answers 3.
constexpr int k_leave_tries = 50;
constexpr int k_stop_polls = 5000;
constexpr int MOTION_MOVING = 1, STATUS_LIMIT = 2;

// Repaints the whole work area, so the menu loop calls it again after a test, an axis change or a
// redraw key.
void menu_draw(int axis)
{
    fkey_esc_exit();
    const char* label = tmsg("@NEXT_AXIS_BUTTON");
    fkey_set_labels(&label, softkey_names, 1);
    const view_rect& area = menu_work_area();
    gr_set_viewport(&area);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_draw_centered(tmsg("@DRAG_FACTOR_TITLE"), 0);
    const char* lines[2] = {tmsg("@F1_SELECT_AXIS"), tmsg("@DRAG_FACTOR_LINE_2")};
    text_draw_lines(lines, 2, 240, 30);
    text_draw_centered(tmsg("@AXIS_LABEL"), 100);
    text_scheme_select(1);
    const char letter[2] = {axis_letter(axis), '\0'};
    text_draw_centered(letter, 120);
    text_scheme_select(0);
}

// One test's run: the file, the status and the flags.
class drag_run {
public:
    explicit drag_run(int axis) : axis_(axis), letter_(axis_letter(axis)) {}
    ~drag_run()
    {
        if (f_)
            std::fclose(f_);
    }
    drag_run(const drag_run&) = delete;
    drag_run& operator=(const drag_run&) = delete;

    // Returns early with the gains still zero and the file open; undoing both is left to finish.
    int run();
    int finish(int status);
    drag_test_outcome outcome;

private:
    bool write(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The status of a step: 0 goes on; else "; General Error Check" and 19.
    int check(int st);
    // A card command that failed: its line and 19.
    int command_failure(int st);
    int approach(char home);
    int traverse(bool first, char direction);
    // The samples of a traverse and its end-of-run lines; *status the
    // traverse's status.  Non-zero ends the test.
    int sample(double start, double* last, int* status);
    int wait_end();
    // The move of a traverse or approach to the axis's coordinate.
    void move_to(double coordinate, int* st);

    int axis_;
    char letter_;
    FILE* f_ = nullptr;
    double limit_ = 0;
    // In display units, like limit_ and the sampled positions; run sets it to 10 for millimetres.
    double step_ = 0.5;
    // Multipliers from machine_position to display units, one per axis; run fills them before the
    // first motion.
    double factors_[5] = {1, 1, 1, 1, 1};
    // Holds the axis's own gains, and is meaningful only once gains_zeroed_ is set.
    int16_t saved_[3] = {};
    bool gains_zeroed_ = false;
    bool moved_ = false;  // a motion run was begun
};

// Flushes after each call, so a write error shows up at the line that caused it and not first at
// the close. The file must be open.
bool drag_run::write(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(f_, fmt, ap);
    va_end(ap);
    return n >= 0 && std::fflush(f_) == 0;
}

// Turns a motion status into a test status and leaves a trace of it in the file. It writes without
// testing f_, so it may be used only after run has opened the file.
int drag_run::check(int st)
{
    if (st == 0)
        return 0;
    // A failed write takes precedence: the caller then gets 203 instead of 19.
    if (!write("; General Error Check - Status = %d\n", st))
        return DRAG_NOT_WRITTEN;
    if (st == STATUS_LIMIT)
        outcome.limit_met = true;
    return DRAG_FAILED;
}

int drag_run::command_failure(int st)
{
    // f_ is still null when CC_RUN_ON fails, as that command goes out before the file is created;
    // the failure is then returned without a line.
    if (f_ && !write("Error during sending a command - Status = %d\n", st))
        return DRAG_NOT_WRITTEN;
    return DRAG_FAILED;
}

// Ends a motion run begun by approach or traverse. The cleanup and the reset of run_state come
// after the check but do not depend on it, so a failed run is closed as well.
int drag_run::wait_end()
{
    int st = 0;
    job_run_wait_end(&st);
    // Status 1 from the wait counts as a normal end here and is mapped to 0.
    const int r = check(st == 1 ? 0 : st);
    job_run_cleanup();
    run_state = 0;
    return r;
}

// Starts from the present position of all five axes and replaces one coordinate, so the other four
// are told to stay where they are. The feed is the axis's slow jog rate. The coordinate is in
// machine units.
void drag_run::move_to(double coordinate, int* st)
{
    double target[5];
    for (int a = 0; a < 5; ++a)
        target[a] = motion_state.position[a];
    target[axis_] = coordinate;
    cur.card_block->set_f64(CB_FEED, axis_table[axis_].slow_jog_rate);
    move_linear(1, target, st);
}

// Brings the axis to the end where the first traverse starts, without sampling. With home type 2
// there is no switch seek: the axis goes to its minus travel limit, whatever direction home names.
int drag_run::approach(char home)
{
    int st = 0;
    run_state = 4;
    job_run_begin(1, 0, 0, &st);
    if (int r = check(st))
        return r;
    // Set only after the run has begun; it tells finish that the card may have to be stopped.
    moved_ = true;
    if (cfg_general.home_type != 2) {
        home_seek_switch(axis_, home, &st);
        if (st != 0)
            return command_failure(st);
    } else {
        int ignored = 0;
        move_to(travel_limit_table[0][axis_], &ignored);
    }
    send_card_cmd_7_9(&st);
    if (st != 0)
        return command_failure(st);
    return wait_end();
}

int drag_run::sample(double start, double* last, int* status)
{
    int st = 0, motion = 0, reason = 0, number = 0;
    dp_motion_state(&motion, &reason, &number);
    // The motion may not have started yet, so this waits for it; without the wait the sampling
    // loop could see a standing axis and end with no points. A key status ends the wait too.
    while (motion != MOTION_MOVING && st == 0) {
        lookahead_flush_marked();
        keys_while_moving(0, &st);
        dp_motion_state(&motion, &reason, &number);
    }
    if (int r = check(st))
        return r;
    long points = 0;
    double pos = *last;
    while (motion == MOTION_MOVING && st == 0) {
        lookahead_flush_marked();
        update_axis_positions(22);
        pos = machine_position[axis_] * factors_[axis_];
        // Takes a point each time the distance from the start passes the next multiple of the
        // step. With a step of 0.5 and a start of 0, position 0.6 gives point 1; the next needs
        // more than 1.0, so 1.05 gives point 2. The distance is absolute, so both directions work
        // alike.
        if (std::fabs(start - pos) - points * step_ > step_) {
            ++points;
            // Joins low byte 6 and high byte 7 into a signed word: 0x38 and 0xFF make 0xFF38,
            // which is -200.
            const int16_t sum = static_cast<int16_t>(dp_drive_byte(axis_, 6) | (dp_drive_byte(axis_, 7) << 8));
            // With a unit factor of 1, a sum of 8000 plots at 8.0, the height of the bounds drawn
            // by traverse.
            const double value = sum * unit_factor_to_display() / 1000.0;
            // The first point is a rapid move, so the curve does not begin with a feed line from
            // wherever the plot stood before.
            if (!write("G%d  %c%9.4lf  %c%9.4lf\n", points == 1 ? 0 : 1, axis_letter(0), pos, axis_letter(1), value))
                return DRAG_NOT_WRITTEN;
            // Only notes the finding; the traverse goes on and the message waits until the test is
            // over.
            if (std::abs(static_cast<int>(sum)) > k_drag_limit)
                outcome.drag_detected = true;
        }
        keys_while_moving(0, &st);
        dp_motion_state(&motion, &reason, &number);
    }
    *last = pos;
    *status = st;
    // These lines are written for an interrupted traverse too; its status goes back through the
    // pointer, and traverse checks it later.
    if (!write("; End of RUN\n;   motion_status = %d  stop_reason = %d  stop_number = %d  status = %d\n", motion,
               reason, number, st) ||
        !write("; Number of points = %ld\n", points))
        return DRAG_NOT_WRITTEN;
    return 0;
}

// Makes one sampled pass: begins a run, issues the move, samples until the motion ends and waits
// for the run to finish. The first pass leaves the home end, the second returns to it.
int drag_run::traverse(bool first, char direction)
{
    int st = 0;
    double start = 0;
    if (first) {
        run_state = 4;
        job_run_begin(1, 0, 0, &st);
        if (int r = check(st))
            return r;
        moved_ = true;
        update_axis_positions(22);
        start = machine_position[axis_] * factors_[axis_];
        if (!write("; Starting collection of points (RUN ONE WAY)\n") ||
            !write(";   start_position = %9.4lf\n", start) ||
            !write("G0 %c%9.4lf %c%9.4lf\n", axis_letter(0), start, axis_letter(1), 0.0))
            return DRAG_NOT_WRITTEN;
    } else {
        int32_t counts[5] = {};
        read_axis_counts(counts);
        start = machine_position[axis_] * factors_[axis_];
        if (!write("; Starting collection of points (RUN OTHER WAY)\n") ||
            !write(";   start_position = %9.4lf\n", start))
            return DRAG_NOT_WRITTEN;
        run_state = 4;
        job_run_begin(1, 0, 0, &st);
        if (int r = check(st))
            return r;
        moved_ = true;
    }
    set_card_outputs(5, 0, &st);
    if (st != 0)
        return command_failure(st);
    const bool marks = cfg_general.home_type == 2;
    // Chooses how the pass ends. The first goes to a known coordinate if there is a limit, else it
    // seeks the switch in the given direction. The second seeks the home switch, except with home
    // type 2, where it moves to the minus travel limit.
    if (first ? limit_ == 0 : !marks) {
        home_seek_switch(axis_, direction, &st);
    } else if (first) {
        // limit_ was converted to display units in run, so it is converted back here; the travel
        // limit table is already in machine units.
        move_to(marks ? travel_limit_table[1][axis_] : limit_ * unit_factor_to_machine(), &st);
    } else {
        move_to(travel_limit_table[0][axis_], &st);
    }
    if (st != 0)
        return command_failure(st);
    set_card_outputs(5, 1, &st);
    if (st != 0)
        return command_failure(st);
    send_card_cmd_7_9(&st);
    if (st != 0)
        return command_failure(st);
    double last = start;
    if (int r = sample(start, &last, &st))
        return r;
    // Draws a rectangle from start to last and from -8 to 8, once per test. It has to follow the
    // sampling because last, the far end, is known only then. Lines without a G word stay rapid
    // after the opening G0.
    if (first) {
        const char x = axis_letter(0), y = axis_letter(1);
        if (!write("G0 %c%9.4lf ; Display bounds\n", x, last) || !write("%c%9.4lf\n", y, 0.0) ||
            !write("%c%9.4lf\n", y, 8.0) || !write("%c%9.4lf\n", x, start) || !write("%c%9.4lf\n", y, -8.0) ||
            !write("%c%9.4lf\n", x, last) || !write("%c%9.4lf ; End of displaying bounds\n", y, 0.0))
            return DRAG_NOT_WRITTEN;
    }
    // The traverse's own status is judged only now, so the bounds are in the file even if the pass
    // was cut short.
    if (int r = check(st))
        return r;
    return wait_end();
}

int drag_run::run()
{
    // 1.
    handwheels_stop();
    axis_pid_info& pid = axis_pid_table[axis_];
    // The zeros go into the shared gain table, from which the setup packet is built, so the old
    // words must be saved first.
    for (int i = 0; i < 3; ++i) {
        saved_[i] = pid.w[k_gain_words[i]];
        pid.w[k_gain_words[i]] = 0;
    }
    // Set before the packet is sent, so that finish restores the table even if the sending fails.
    gains_zeroed_ = true;
    setup_in in;
    setup_in_from_records(&in);
    int st = 0;
    if (send_pid_setup(in, &st) != 0 || st != 0)
        return DRAG_FAILED;
    st = dp_send_command(CC_RUN_ON);
    if (st != 0)
        return command_failure(st);
    // 2.
    f_ = dos_fopen(drag_file_name(letter_, "TMP").c_str(), "wt");
    if (!f_)
        return DRAG_NOT_CREATED;
    // 3.
    const double minus = travel_limit_table[0][axis_], plus = travel_limit_table[1][axis_];
    // Home type 2 uses the two travel limits as the ends of the pass; with both at 0 there is no
    // distance to drive.
    if (minus == 0 && plus == 0 && cfg_general.home_type == 2)
        return DRAG_FAILED;
    // The minus limit is preferred if it is not 0. Limits of -20 and 0 give a negative limit_, so
    // home is plus and away is minus; limits of 0 and 30 give the opposite.
    limit_ = (minus != 0 ? minus : plus) * unit_factor_to_display();
    const char home = drag_home_direction(axis_, limit_);
    const char away = home == '[' ? '\\' : '[';
    // 4.
    const bool mm = cfg_general.dro_units == UNITS_MM;
    step_ = mm ? 10 : 0.5;
    const std::string when = clock_text(dos_clock_seconds()) + "\n";
    if (!write(";---------------------------------------------\n; %s; Test Drag Factor for %c axis\n; Moving to HOME %s\n",
               when.c_str(), letter_, home == '[' ? "MINUS" : "PLUS") ||
        !write("; Limit = %9.4lf\n", limit_) ||
        !write(mm ? "; Each point distance is 10 mm\nG21 ; Select metric units\n"
                  : "; Each point distance is 0.5 in\nG20 ; Select inch units\n") ||
        !write("G90 ; Absolute positioning mode\n"))
        return DRAG_NOT_WRITTEN;
    // 5 - 9.
    axis_unit_factors(nullptr, factors_);
    if (int r = approach(home))
        return r;
    if (int r = traverse(true, away))
        return r;
    return traverse(false, home);
}

// Undoes what run did, as far as run got, and returns the final status. The first failure is kept:
// later trouble in closing the file or leaving the run state replaces only a 0.
int drag_run::finish(int status)
{
    // 10.  A test that ended early may leave the axis moving with its
    // records queued: the card is stopped first, so that the axis's own
    // gains reach it.
    if (status != DRAG_OK && moved_) {
        dp_send_command(CC_STOP);
        // Discards on each poll, so records still waiting are not fed to the stopping card. The
        // poll count bounds the wait if the motion status stays at moving.
        for (int i = 0; i < k_stop_polls; ++i) {
            cmdq_discard();
            if (dp_motion_status() != MOTION_MOVING)
                break;
            background_service(1);
        }
    }
    if (gains_zeroed_) {
        axis_pid_info& pid = axis_pid_table[axis_];
        for (int i = 0; i < 3; ++i)
            pid.w[k_gain_words[i]] = saved_[i];
        setup_in in;
        setup_in_from_records(&in);
        send_pid_setup(in);
    }
    if (f_) {
        const int closed = std::fclose(f_);
        f_ = nullptr;
        if (closed != 0 && status == 0)
            status = DRAG_NOT_CLOSED;
    }
    job_run_cleanup();
    run_state = 0;
    int leave = dp_send_command(CC_RUN_OFF);
    for (int i = 0; leave == 3 && i < k_leave_tries; ++i)
        leave = dp_send_command(CC_RUN_OFF);
    // A test that went well can still return the card's own code here, so the result is not
    // limited to the values of drag_status.
    if (status == 0)
        status = leave;
    return status;
}

}  // namespace

std::string drag_file_name(char letter, const char* extension)
{
    return std::string("DRAG_") + letter + "." + extension;
}

// Home is the end opposite the limit: 12 gives minus, -12 gives plus. With a limit of 0 the axis
// number decides, axes 1 and 2 going plus and the others minus.
char drag_home_direction(int axis, double limit)
{
    if (limit == 0)
        return axis == 1 || axis == 2 ? '\\' : '[';
    return limit > 0 ? '[' : '\\';
}

void drag_factor_test(int axis, drag_test_outcome* out)
{
    drag_run r(axis);
    int status = r.run();
    status = r.finish(status);
    r.outcome.status = status;
    const std::string tmp = drag_file_name(axis_letter(axis), "TMP");
    // Shown whatever the status is, since a test that failed later may already have met a high
    // sum.
    if (r.outcome.drag_detected)
        msg_box_wait_key(tmsg("@AXIS_DRAG_DETECTED_MESSAGE"));
    switch (status) {
    case DRAG_OK: {
        msg_box_timed(tmsg("@OPERATION_COMPLETE_MESSAGE"), 2000);
        drag_file_convert(axis_letter(axis));
        // The backplot takes its file from job_file, so the program path is lent to the .OUT for
        // the call and put back afterwards.
        char saved[sizeof job_file.program_path];
        std::memcpy(saved, job_file.program_path, sizeof saved);
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s",
                      drag_file_name(axis_letter(axis), "OUT").c_str());
        graph_screen(1, 0, 0);
        std::memcpy(job_file.program_path, saved, sizeof saved);
        cycle_start_flags[0] = 0;
        status_display(2);
        break;
    }
    case DRAG_FAILED:
        msg_box_wait_key(tmsg(r.outcome.limit_met ? "@LIMIT_SWITCH_DETECTED_MESSAGE" : "@UNABLE_COMPLETE_MESSAGE"));
        break;
    case DRAG_NOT_CREATED:
        msg_box_wait_key(tmsg_fmt("@DRAG_FILE_CREATE_ERROR", tmp.c_str()).c_str());
        break;
    case DRAG_NOT_WRITTEN:
        msg_box_wait_key(tmsg_fmt("@DRAG_FILE_WRITE_ERROR", tmp.c_str()).c_str());
        break;
    case DRAG_NOT_CLOSED:
        msg_box_wait_key(tmsg_fmt("@DRAG_FILE_SAVE_ERROR", tmp.c_str()).c_str());
        break;
    default: break;
    }
    handwheel_switch_read();
    if (out)
        *out = r.outcome;
}

// The newest test comes first in the result and keeps its feed moves, while each older one is
// rapid, so the two can be told apart in the plot. On an axis's first test there is no .OUT yet
// and the .TMP is copied as it is.
void drag_file_convert(char letter)
{
    const std::string tmp = drag_file_name(letter, "TMP"), out = drag_file_name(letter, "OUT");
    FILE* t = dos_fopen(tmp.c_str(), "a");
    if (!t)
        return;
    char line[100];
    if (FILE* o = dos_fopen(out.c_str(), "r")) {
        while (std::fgets(line, sizeof line, o)) {
            if (line[0] == 'G' && line[1] == '1')
                line[1] = '0';
            std::fputs(line, t);
        }
        std::fclose(o);
    }
    // Closing writes out what is still buffered, which the copy below needs when it reads the .TMP
    // again.
    std::fclose(t);
    // Opening for writing empties the .OUT, so this may come only after its old lines have been
    // added to the .TMP.
    FILE* o = dos_fopen(out.c_str(), "w");
    if (!o)
        return;
    if (FILE* r = dos_fopen(tmp.c_str(), "r")) {
        while (std::fgets(line, sizeof line, r))
            std::fputs(line, o);
        std::fclose(r);
    }
    std::fclose(o);
}

void drag_factor_menu()
{
    idle_prompt_kind = 0;
    // Starting from 5, one past the last slot, asks for the first axis in use; a result above 4
    // means none was found.
    int axis = next_axis_in_use(5);
    if (axis > 4)
        axis = 0;  // no axis in use: the first slot is shown
    menu_draw(axis);
    for (;;) {
        const int32_t key = get_key();
        if (key == KEY_ESC || key == KEY_PANEL_STOP)
            break;
        if (key == KEY_ALT_S || key == KEY_PANEL_START) {
            drag_factor_test(axis);
            menu_draw(axis);
        } else if (key == KEY_F1) {
            axis = next_axis_in_use(axis);
            menu_draw(axis);
        } else if (key == KEY_REDRAW) {
            menu_draw(axis);
        }
    }
    gr_set_viewport(&menu_work_area());
    gr_clear_viewport();
}
