// The PID and drive configuration screens in-process on the co-simulated
// card, the operator a key script: machine parameter 63 while a move sync
// runs and after its cancel, the sync's records, a failed home, the drive
// records after an Accept, the tighten-encoder text by where the
// commutation zero lies; the PID editor's refused cells, its Esc after an
// applied change, its stop-and-wait when the card does not stop, and the
// keys refused with limited access.
#include <algorithm>
#include <string>
#include <vector>

#include "control/run/e2e_fixture.h"
#include "control/link/bgserv.h"
#include "control/link/setup_packets.h"
#include "control/run/cardstat.h"
#include "control/setup/varndrv.h"
#include "control/setup/varnpcfg.h"
#include "control/varn/varn.h"
#include "control/varn/varnhome.h"
#include "control/varn/varnscrn.h"
#include "front/front.h"
#include "mpx5/servo/servo.h"
#include "pc/kbd/kbd.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/gfx/screen_fixture.h"
#include "support/box_texts.h"

namespace {

class servo_screens_test : public e2e_test {
protected:
    void SetUp() override
    {
        // The screen's modules first: their reset starts the clock afresh,
        // which would drop the card's clock hook.
        screen_modules_reset();
        e2e_test::SetUp();
        kbd_reset();
        keyqueue_reset();
        keypad_reset();
        msgbox_reset();
        menuboss_reset();
        varnmenu_reset();
        varnpcfg_reset();
        grid_state = grid_state_record{};
        cfg_general.console = 0;
        write_tiny_scheme_fonts(root);
        ASSERT_EQ(graphics_init(1), 0);
        // As VARN's start-up: the background service reads the card's
        // status, and the status display's refresh (it has its message
        // area) refreshes the drive screen's values.
        bg_hooks.read_card_status = card_status_service;
        op_message_init();
        param_set(machine_info.get(), 63, 40);
        samples_.clear();
        hook_ = pc_clock_add_hook(sample, this);
    }
    void TearDown() override
    {
        pc_clock_remove_hook(hook_);
        front_close();
        menuboss_reset();
        graphics_close();
        keyqueue_reset();
        screen_modules_reset();
        varnpcfg_reset();
        e2e_test::TearDown();
    }
    // The operator: the script, then Esc at every key wait.
    static void operator_script(const std::string& text)
    {
        front_script sc = front_script_parse(text);
        ASSERT_TRUE(sc.errors.empty()) << sc.errors[0];
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
    }
    // P63 and whether a sync runs, at every change the clock sees.
    struct p63_sample {
        bool syncing;
        double p63;
        bool operator==(const p63_sample&) const = default;
        friend void PrintTo(const p63_sample& s, std::ostream* o) { *o << (s.syncing ? "sync " : "") << s.p63; }
    };
    static void sample(void* ctx)
    {
        auto* t = static_cast<servo_screens_test*>(ctx);
        const p63_sample now{drive_sync_running() != 0, param_value(63)};
        if (t->samples_.empty() || !(t->samples_.back() == now))
            t->samples_.push_back(now);
    }
    // The ring records of a class the card took, in order.
    static std::vector<std::vector<uint8_t>> ring_of(int cls)
    {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& r : ring_records())
            if (!r.empty() && r[0] == cls)
                v.push_back(r);
        return v;
    }
    static bool has(const std::vector<std::string>& v, const char* key)
    {
        for (const std::string& s : v)
            if (s == tmsg(key))
                return true;
        return false;
    }

    std::vector<p63_sample> samples_;
    int hook_ = 0;
};

TEST_F(servo_screens_test, P63IsHeldAt128WhileASyncRunsAndGivenBack)
{
    // F2 and Go, Esc cancels (the screen stays), the operator's Esc closes it.
    operator_script("key F2\nkey F10\nwait 500\nkey Esc\nwait 1000\n");
    box_recorder boxes_seen;
    drive_config();
    EXPECT_EQ(param_value(63), 40);
    const std::vector<p63_sample> want = {{false, 40}, {true, 128}, {false, 40}};
    EXPECT_EQ(samples_, want);
    EXPECT_TRUE(has(box_texts(boxes_seen), "Move sync cancelled"));
    // The home set's position record, then the sync record with X's word 1.
    std::vector<std::vector<uint8_t>> sync = ring_of(RC_MOVE_SYNC);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0][1], 5);
    EXPECT_EQ(sync[0][2] | sync[0][3] << 8, 1);
    std::vector<int> classes;
    for (const auto& r : ring_records())
        classes.push_back(r.empty() ? -1 : r[0]);
    const auto position = std::find(classes.begin(), classes.end(), RC_SET_POSITION);
    EXPECT_LT(position, std::find(classes.begin(), classes.end(), RC_MOVE_SYNC));
    // The cancel stops the card: mailbox 2 after the sync record.
    bool synced = false, stopped = false;
    for (const mpx5_traffic& t : mpx5_traffic_log()) {
        synced = synced || (t.kind == MPX5_TRAFFIC_RING && !t.bytes.empty() && t.bytes[0] == RC_MOVE_SYNC);
        stopped = stopped || (synced && t.kind == MPX5_TRAFFIC_MAILBOX && t.code == 2);
    }
    EXPECT_TRUE(stopped);
}

TEST_F(servo_screens_test, ASecondGoKeepsTheFirstKeptValue)
{
    operator_script("key F2\nkey F10\nwait 500\nkey F2\nkey F10\nwait 500\nkey Esc\nwait 1000\n");
    drive_config();
    EXPECT_EQ(param_value(63), 40);
    const std::vector<p63_sample> want = {{false, 40}, {true, 128}, {false, 40}};
    EXPECT_EQ(samples_, want);
    // The second Go needs no home: the packet again, one position record.
    EXPECT_EQ(ring_of(RC_MOVE_SYNC).size(), 2u);
    EXPECT_EQ(ring_of(RC_SET_POSITION).size(), 1u);
}


// A home that fails (X off zero with lead-screw compensation, the question
// answered N): "Error" for 3000 ms, no sync record and P63 untouched; the
// screen closes with one Esc.
TEST_F(servo_screens_test, AFailedHomeEndsTheSyncWithError)
{
    ASSERT_EQ(run("G90 G0 X0.5\n", 0), CS_FILE_END);
    axis_table[0].screw_comp = 1;
    mpx5_traffic_clear();
    operator_script("key F2\nkey F10\nwait 300\nkey N\nwait 3500\n");
    box_recorder seen;
    drive_config();
    axis_table[0].screw_comp = 0;
    bool error = false;
    for (const box_event& e : seen.events)
        error = error || (e.text == tmsg("Error") && e.value == 3000);
    EXPECT_TRUE(error);
    EXPECT_TRUE(ring_of(RC_MOVE_SYNC).empty());
    const std::vector<p63_sample> want = {{false, 40}};
    EXPECT_EQ(samples_, want);
}

TEST_F(servo_screens_test, AcceptStopsTheCardAndSendsThePwmKi)
{
    axis_drive_table[0].ki = 0;
    // X's PWM Ki (four fields right of its poles) 0.5, F10.
    operator_script("key F1\nkey Right\nkey Right\nkey Right\nkey Right\ntext \".5\"\nkey Enter\nkey F10\n"
                    "wait 500\n");
    mpx5_traffic_clear();
    drive_config();
    EXPECT_DOUBLE_EQ(axis_drive_table[0].ki, 0.5);
    bool stopped = false, sent = false;
    for (const mpx5_traffic& t : mpx5_traffic_log()) {
        stopped = stopped || (t.kind == MPX5_TRAFFIC_MAILBOX && t.code == 2);
        sent = sent || (stopped && t.kind == MPX5_TRAFFIC_RING && !t.bytes.empty() && t.bytes[0] == RC_SETUP_DRIVES);
    }
    EXPECT_TRUE(sent) << "the drive records after the stop";
    const std::vector<uint8_t> drives = mpx5_setup_packet(RC_SETUP_DRIVES);
    ASSERT_GE(drives.size(), setup_axis_block(0) + 9u);
    EXPECT_EQ(drives[setup_axis_block(0) + 7] | drives[setup_axis_block(0) + 8] << 8, 32768);
}

// X a drive of the card's own on the servo card, its commutation zero where
// the plant puts it: after the sync the count stands there, and the
// tighten-encoder text (x 380, at the foot of the move-sync form) shows for
// a reading of 0 to 5.
TEST_F(servo_screens_test, TheTightenEncoderTextAfterASyncNearTheIndex)
{
    axis_table[0].encoder_counts = 8000;
    axis_drive_table[0].motor_poles = 4;
    axis_drive_table[0].drive_current = 8;
    axis_drive_table[0].kp = 1;
    struct row {
        int zero;
        bool shown;
    } rows[] = {{3, true}, {5, true}, {6, false}, {2000, false}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.zero);
        servo_plant p = servo_plant_default(0);
        p.commutation = c.zero;
        mpx5_set_plant(0, p);
        mpx5_servo_card(true);
        ASSERT_EQ(send_machine_setup(), 0);
        const std::string before = root.host("before.png"), after = root.host("after.png");
        front_close();
        operator_script("wait 300\nshot " + before + "\nkey F2\nkey F10\nwait 3000\nshot " + after +
                        "\nkey Esc\nwait 1000\n");
        drive_config();
        EXPECT_EQ(mpx5_axis_count(0), c.zero);
        int w = 0, h = 0;
        std::vector<uint32_t> a, b;
        ASSERT_EQ(front_read_png(before, &w, &h, &a), 0);
        ASSERT_EQ(front_read_png(after, &w, &h, &b), 0);
        ASSERT_EQ(a.size(), 640u * 480u);
        ASSERT_EQ(b.size(), a.size());
        bool differs = false;
        for (int y = 405; y < 435; ++y)
            for (int x = 380; x < 640; ++x)
                differs = differs || a[y * 640 + x] != b[y * 640 + x];
        EXPECT_EQ(differs, c.shown);
    }
}


// The PID editor (F1 of the PID screen) with full access.
class pid_editor_card_test : public servo_screens_test {
protected:
    void SetUp() override
    {
        servo_screens_test::SetUp();
        config_unlocked = 1;
    }
    void TearDown() override
    {
        config_unlocked = 0;
        servo_screens_test::TearDown();
    }
};

TEST_F(pid_editor_card_test, EscAfterAnAppliedChangeLosesNothing)
{
    struct row {
        const char* what;
        const char* keys;  // in the editor, the cursor on X's Kp
        bool lost;
        int kp_word;
    } rows[] = {
        {"applied by F9, then Esc", "text \"1.5\"\nkey Enter\nkey F9\nwait 300\nkey Esc\n", false, 384},
        {"Esc without F9", "text \"1.5\"\nkey Enter\nkey Esc\n", true, 256},
    };
    for (const row& c : rows) {
        axis_pid_table[0].w[0] = 256;
        front_close();
        operator_script(std::string("key F1\n") + c.keys);
        box_recorder seen;
        pid_config();
        EXPECT_EQ(has(box_texts(seen), "@MSG_CHANGES_LOST"), c.lost) << c.what;
        EXPECT_EQ(axis_pid_table[0].w[0], c.kp_word) << c.what;
    }
}

// A refused cell: "@ERR_INVALID_VALUE" for 1000 ms, the edit again (Esc
// ends it, a second Esc the editor) and the record as it was.
TEST_F(pid_editor_card_test, RefusedCellsKeepTheRecord)
{
    struct row {
        const char* what;
        int rights;  // from X's Kp
        const char* typed;
    } rows[] = {{"a limit of 40000", 3, "40000"}, {"a Ki of 1", 1, "1"}, {"an acceleration of 0.09", 7, ".09"}};
    for (const row& c : rows) {
        const axis_pid_info pid = axis_pid_table[0];
        const double accel = axis_table[0].accel_time_s;
        std::string keys = "key F1\n";
        for (int i = 0; i < c.rights; ++i)
            keys += "key Right\n";
        front_close();
        operator_script(keys + "text \"" + c.typed + "\"\nkey Enter\nwait 1500\nkey Esc\nkey Esc\n");
        box_recorder seen;
        pid_config();
        bool refused = false;
        for (const box_event& e : seen.events)
            refused = refused || (e.text == tmsg("@ERR_INVALID_VALUE") && e.value == 1000);
        EXPECT_TRUE(refused) << c.what;
        for (int w = 0; w < 7; ++w)
            EXPECT_EQ(axis_pid_table[0].w[w], pid.w[w]) << c.what << " word " << w;
        EXPECT_EQ(axis_table[0].accel_time_s, accel) << c.what;
    }
}

// F9 without a change: the stop, then the PID packet.  A card that does not
// stop keeps the box up until Esc, and then nothing is sent.
TEST_F(pid_editor_card_test, TheStopWaitEndsByEscWhenTheCardDoesNotStop)
{
    for (bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "the card stops" : "the card does not stop");
        front_close();
        if (!stops) {
            // Command 2 stays in the mailbox; the motion state stays 0.
            mpx5_set_motion_state(0, 0);
            mpx5_hold_mailbox_ms(600000);
        }
        mpx5_traffic_clear();
        operator_script("key F1\nkey F9\nwait 2000\nkey Esc\n");
        box_recorder seen;
        pid_config();
        EXPECT_TRUE(has(box_texts(seen), "@MSG_WAITING_FOR_STOP"));
        EXPECT_EQ(ring_of(RC_SETUP_PID).size(), stops ? 1u : 0u);
    }
}

// Limited access: F1 and Alt-F7 are refused (no editor, no command 21);
// F9, the plotter, is open to every user.
TEST_F(pid_editor_card_test, LimitedAccessRefusesTheEditorAndTheStallKeys)
{
    config_unlocked = 0;
    mpx5_traffic_clear();
    // The refusal's box takes the keys typed while it is up: a wait each.
    operator_script("key F1\nwait 500\nkey Alt-F7\nwait 500\nkey F9\nwait 500\n");
    box_recorder seen;
    pid_config();
    int refused = 0;
    for (const std::string& t : box_texts(seen))
        refused += t == tmsg("@ERR_INVALID_KEY");
    EXPECT_EQ(refused, 2);
    const std::vector<int> codes = mailbox_codes();
    EXPECT_EQ(std::find(codes.begin(), codes.end(), 21), codes.end());
}

}  // namespace
