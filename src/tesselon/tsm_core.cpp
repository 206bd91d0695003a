// tsm_core.cpp - the generation core: the repeat stack.
#include "tesselon/tsm_core.h"

#include <cmath>

#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "tesselon/tsl_rec.h"

tsl_repeat_entry tsl_repeat_stack[TSL_REPEAT_DEPTH];
int tsl_repeat_depth = 0;
int gen_axis_skip = 0;
int16_t gen_capture_active = 0;
std::string gen_error_text;
int gen_rotary_enabled = 0;
double gen_zhome_part = 0;

namespace {

constexpr double DEG = 0.01745329252;  // pi / 180 to eleven digits

// The reflection of (x, y) across the line through p with direction angle
// a (degrees): through the foot of the perpendicular.
void reflect(const tsl_point& p, double a_deg, double* x, double* y)
{
    const double a = a_deg * DEG;
    geo_ple_line mirror, normal;
    geo_ple_set(p.x, std::cos(a), p.y, std::sin(a), &mirror);
    geo_ple_set(*x, std::cos(a + M_PI / 2), *y, std::sin(a + M_PI / 2), &normal);
    geo_point f{};
    if (intlines_pd(&mirror, &normal, &f) == 0)
        return;
    *x = 2 * f.x - *x;
    *y = 2 * f.y - *y;
}

void rotate(const tsl_point& c, double angle_deg, double* x, double* y)
{
    const double dx = *x - c.x, dy = *y - c.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    double angle = angle_deg * DEG;
    if (r != 0)
        angle += std::atan2(dy, dx);
    *x = c.x + r * std::cos(angle);
    *y = c.y + r * std::sin(angle);
}

// One entry on a point, forwards (sign +1) or backwards (-1).
void transform(const tsl_repeat_entry& e, int sign, tsl_point* p)
{
    const bool skip_x = gen_axis_skip & 1, skip_y = gen_axis_skip & 2, skip_z = gen_axis_skip & 4;
    double x = p->x, y = p->y;
    switch (e.kind) {
    case OP_DEPTH_REPEAT:
        if (!skip_z && p->z != TSL_Z_HOME)
            p->z += sign * e.p2.z;
        return;
    case OP_REPEAT:
        x += sign * e.p2.x;
        y += sign * e.p2.y;
        break;
    case OP_MIRROR: reflect(e.p1, e.p2.x, &x, &y); break;
    case OP_ROTATE: rotate(e.p1, sign * e.p2.x, &x, &y); break;
    default: return;
    }
    if (!skip_x)
        p->x = x;
    if (!skip_y)
        p->y = y;
}

}  // namespace

int repeat_stack_push(int kind, const tsl_point& p1, const tsl_point& p2)
{
    if (tsl_repeat_depth >= TSL_REPEAT_DEPTH) {
        gen_error_text = tmsg("Maximum repeat stack limit exceeded");
        return TSL_ERR_GENERATION;
    }
    tsl_repeat_stack[tsl_repeat_depth++] = tsl_repeat_entry{kind, p1, p2};
    return 0;
}

int repeat_stack_push_op(const tsl_op_node* node, int index)
{
    const double n = index + 1;
    tsl_point p1, p2;
    switch (node->type) {
    case OP_DEPTH_REPEAT: {
        const double total = op_rec_f64(node, TF_DEPTH_REPEAT_TOTAL_DEPTH);
        const double inc = op_rec_f64(node, TF_DEPTH_REPEAT_INCREMENT);
        p2.z = -(n * inc);
        // No copy below the total depth.
        if (total - inc < n * inc)
            p2.z = -(total - inc);
        break;
    }
    case OP_REPEAT:
        p2.x = n * op_rec_f64(node, TF_REPEAT_INCREMENT_X);
        p2.y = n * op_rec_f64(node, TF_REPEAT_INCREMENT_Y);
        break;
    case OP_MIRROR:
        switch (op_rec_i16(node, TF_MIRROR_LINE)) {
        case 0: p1 = {op_rec_f64(node, TF_MIRROR_OFFSET_X), op_rec_f64(node, TF_MIRROR_OFFSET_Y), 0}; break;
        case 1:
            p1 = {op_rec_f64(node, TF_MIRROR_OFFSET_X), op_rec_f64(node, TF_MIRROR_OFFSET_Y), 0};
            p2.x = 90;
            break;
        case 2:
            p1 = {op_rec_f64(node, TF_MIRROR_OFFSET_X), op_rec_f64(node, TF_MIRROR_OFFSET_Y), 0};
            p2.x = op_rec_f64(node, TF_MIRROR_ANGLE);
            p2.z = -999;
            break;
        default: break;
        }
        break;
    case OP_ROTATE:
        p1.x = op_rec_f64(node, TF_ROTATE_CENTER_X) + (op_rec_i16(node, TF_ROTATE_CENTER_INC_X) ? node->start.x : 0);
        p1.y = op_rec_f64(node, TF_ROTATE_CENTER_Y) + (op_rec_i16(node, TF_ROTATE_CENTER_INC_Y) ? node->start.y : 0);
        p2.x = op_rec_f64(node, TF_ROTATE_START_ANGLE) + index * op_rec_f64(node, TF_ROTATE_ANGLE_INCREMENT);
        break;
    default: break;
    }
    return repeat_stack_push(node->type, p1, p2);
}

void repeat_stack_pop()
{
    if (tsl_repeat_depth > 0)
        --tsl_repeat_depth;
}

tsl_point repeat_stack_apply(double x, double y, double z)
{
    tsl_point p{x, y, z};
    if (gen_capture_active)
        return p;
    for (int i = tsl_repeat_depth - 1; i >= 0; --i)
        transform(tsl_repeat_stack[i], +1, &p);
    return p;
}

tsl_point repeat_stack_unapply(double x, double y, double z)
{
    tsl_point p{x, y, z};
    for (int i = 0; i < tsl_repeat_depth; ++i)
        transform(tsl_repeat_stack[i], -1, &p);
    return p;
}

double repeat_stack_angle()
{
    double a = 0;
    for (int i = tsl_repeat_depth - 1; i >= 0; --i) {
        if (tsl_repeat_stack[i].kind == OP_MIRROR)
            a = -a;
        else if (tsl_repeat_stack[i].kind == OP_ROTATE)
            a += tsl_repeat_stack[i].p2.x;
    }
    return a;
}

void tsm_core_reset()
{
    tsl_repeat_depth = 0;
    gen_axis_skip = 0;
    gen_capture_active = 0;
    gen_error_text.clear();
    gen_rotary_enabled = 0;
    gen_zhome_part = 0;
}
