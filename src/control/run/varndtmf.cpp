// varndtmf.cpp - data_file_open, data_file_positions, data_file_value.
#include "control/run/varndtmf.h"
#include "control/run/varnlbuf.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"

namespace {

// Writes positions and values as text into a data file kept per interpreter context.
// data_file_open closes the context's file before it opens another and stores the new stream; the
// two write functions fetch that stream and refuse the block when it is null. Both finish in
// end_write, which adds the block's comment and line end and turns a stream error into a refused
// block. The accessor returns a reference, so opening and closing replace the pointer in the parse
// state itself.
FILE*& open_file()
{
    return cur.parse->data_file[interp_context == 1 ? 1 : 0];
}

int fail(const std::string& text, int* status)
{
    error_report(ERROR_OF_BLOCK, text.c_str());
    *status = CS_BLOCK_REFUSED;
    return *status;
}

int p72()
{
    return static_cast<int>(param_value(72));
}

int unit_decimals()
{
    return cfg_general.machine_units == 21 ? 3 : 4;
}

// The block's comment, a line end unless L1, then the write checked.
void end_write(FILE* f, int* status)
{
    const parsed_block& b = *cur.block;
    std::fputs(b.comment, f);
    if (!((b.word_flags & PB_L_GIVEN) && b.l_count == 1))
        std::fputs("\n", f);
    // The flush forces buffered text out, so a write failure is reported with this block; ferror
    // also catches the earlier fputc and fprintf calls, whose results are not looked at.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        // The error flag stays set until cleared and would refuse the next good write as well.
        std::clearerr(f);
        fail(tmsg("@ERR_WRITE_FILE"), status);
        return;
    }
    *status = CS_OK;
}

// A value written as Q and R: the parser's unit conversion undone, rounded.
int written_as(double machine_value)
{
    // Rounding absorbs what the conversion leaves behind: 2.9999999 becomes 3, where a plain cast
    // would give 2.
    const double v = machine_value * unit_factor(cfg_general.machine_units, cur.modal->units);
    return static_cast<int>(std::lround(v));
}

}  // namespace

void data_file_close()
{
    if (!interp)
        return;
    FILE*& f = open_file();
    if (f)
        std::fclose(f);
    // A closed stream must not stay reachable: null prevents a second fclose and makes the writers
    // report that no file is open.
    f = nullptr;
}

void data_file_open(const char* mode, int* status)
{
    *status = CS_OK;
    // Closing comes before the name check, so a refused open leaves the context without a data
    // file.
    data_file_close();
    const parsed_block& b = *cur.block;
    if (!(b.word_flags & PB_FILE_NAME) || b.file_name()[0] == 0) {
        fail(tmsg("Missing data file name"), status);
        return;
    }
    std::string name = b.file_name();
    if (name.find_first_of(":\\") == std::string::npos) {
        // The drive and folder of the job's program.
        std::string folder = job_file.program_path;
        size_t cut = folder.find_last_of("\\:");
        // The separator is kept: C:\JOBS\PART.CNC gives C:\JOBS\, and OUT.TXT becomes
        // C:\JOBS\OUT.TXT.
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
        name = folder + name;
        path_normalize(name.data());
    }
    FILE* f = dos_fopen(name.c_str(), mode);
    if (!f) {
        fail(tmsg_fmt("@COULD_NOT_OPEN_FMT", program_name_and_extension(name)), status);
        return;
    }
    open_file() = f;
}

void data_file_positions(int kind, int* status)
{
    *status = CS_OK;
    FILE* f = open_file();
    if (!f) {
        fail(tmsg("No data file open"), status);
        return;
    }
    const parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    // Bit a selects axis a, so 5 writes axes 0 and 2; zero selects all five.
    int32_t mask = b.m_args_int();
    if (mask == 0)
        mask = 0x1F;
    const int sep = p72();
    const int decimals = unit_decimals();
    bool first = true;
    for (int a = 0; a < 5; ++a) {
        if (!(mask & (1 << a)) || !axis_present(a) || axis_table[a].label == 'N')
            continue;
        // The flag falls only after a value is written, so skipped axes leave no stray comma. With
        // P72 = 2, three decimals and axes X and Y at 1 and 2, the line is " X1.000, Y2.000".
        if ((sep & 2) && !first)
            std::fputc(',', f);
        if (!(sep & 4))
            std::fputc(' ', f);
        if (!(sep & 1))
            std::fputc(axis_table[a].label, f);
        const double v = kind == 21 ? m.position[a] - m.origin[a] : m.position[a];
        std::fprintf(f, "%.*f", decimals, v);
        first = false;
    }
    end_write(f, status);
}

void data_file_value(int* status)
{
    *status = CS_OK;
    FILE* f = open_file();
    if (!f) {
        fail(tmsg("No data file open"), status);
        return;
    }
    const parsed_block& b = *cur.block;
    if (!(p72() & 4))
        std::fputc(' ', f);
    // Without P the line holds only the optional blank, the comment and the line end.
    if (b.word_mask & PB_P_GIVEN) {
        int decimals = unit_decimals();
        if (b.word_mask & PB_Q_GIVEN) {
            const int q = written_as(b.q_value);
            if (q >= 0 && q <= 9)
                decimals = q;
        }
        // Minus one means no field width; an R outside 0 to 40 leaves it so, as a Q outside 0 to 9
        // leaves the default decimals.
        int width = -1;
        if (b.word_mask & PB_R_GIVEN) {
            const int r = written_as(b.r_value);
            if (r >= 0 && r <= 40)
                width = r;
        }
        // Q2 R8 with P 12.5 right-aligns 12.50 behind three blanks; a longer number is not cut.
        if (width >= 0)
            std::fprintf(f, "%*.*f", width, decimals, b.p_value);
        else
            std::fprintf(f, "%.*f", decimals, b.p_value);
    }
    end_write(f, status);
}
