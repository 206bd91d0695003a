// window.cpp - the screen in an SDL2 window, integer scaled; key presses and
// releases become set-1 scan codes for the keyboard.
#include "front/window.h"

#include "front/front.h"

#ifdef VARN_HAVE_SDL2

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "front/keys.h"
#include "pc/kbd/kbd.h"
#include "pc/vga/vgadev.h"

// Shows the VGA picture in one SDL2 window and passes the operator's input on. Opening loads SDL
// through dlopen into a table of function pointers, then builds the window, renderer and texture;
// g_win is set only when all of them exist, and the other calls check it first. Presenting and
// reading back share draw, which renders the screen anew only when its generation changed or the
// window needs a repaint. Pumping events feeds scan codes to the keyboard and wheel or
// middle-button actions to the device handler.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_UP == 82 && SDL_SCANCODE_LCTRL == 224,
              "the key table holds USB usages, which SDL's scan codes are");

namespace {

struct window_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(VGA_WIDTH * VGA_HEIGHT);
    uint32_t shown_generation = 0;
    // False forces a full redraw whatever the generation says: before the first picture, and after
    // the window was exposed or resized.
    bool shown = false;
    double frame_s = 1.0 / 60;
};

// Null while no window is open. The helpers draw and picture_rect use it unchecked, so their
// callers must test it.
window_state* g_win = nullptr;

// SDL is opened when the first window opens, not linked: the programs that
// never show a window (the runner, the tools, every test) start without
// loading it and the libraries it pulls in.
#define VARN_SDL_FUNCTIONS(X) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_GetCurrentDisplayMode) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_InitSubSystem) \
    X(SDL_PollEvent) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_RenderReadPixels) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_UpdateTexture)

// The members come from the same list as the lookups in sdl_load, so a further SDL call needs an
// entry in VARN_SDL_FUNCTIONS. decltype takes the type from SDL's header without creating a link
// reference.
struct sdl_api {
#define VARN_SDL_POINTER(f) decltype(&::f) f;
    VARN_SDL_FUNCTIONS(VARN_SDL_POINTER)
#undef VARN_SDL_POINTER
};

sdl_api* sdl = nullptr;

bool sdl_load()
{
    if (sdl)
        return true;
    void* lib = dlopen(VARN_SDL2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    auto* api = new sdl_api;
    bool complete = true;
#define VARN_SDL_LOOKUP(f)                                        \
    api->f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f)); \
    complete = complete && api->f;
    VARN_SDL_FUNCTIONS(VARN_SDL_LOOKUP)
#undef VARN_SDL_LOOKUP
    if (!complete) {
        // One missing function rejects the whole library, so that a non-null sdl means every
        // pointer in the table can be called.
        delete api;
        dlclose(lib);
        return false;
    }
    // The library stays loaded from here on, also after win_close; a window opened later uses the
    // same table.
    sdl = api;
    return true;
}

int initial_scale()
{
    SDL_Rect r;
    if (sdl->SDL_GetDisplayUsableBounds(0, &r) != 0)
        return 1;
    // Nine tenths of the usable area leave room for the window's frame. On 1920x1080 the width
    // gives 1728 / 640 = 2 and the height 972 / 480 = 2, so the scale is 2.
    int s = std::min(r.w * 9 / 10 / VGA_WIDTH, r.h * 9 / 10 / VGA_HEIGHT);
    return std::clamp(s, 1, 4);
}

// The integer-scaled picture, centred in the window.
SDL_Rect picture_rect(int* scale)
{
    int w = VGA_WIDTH, h = VGA_HEIGHT;
    sdl->SDL_GetRendererOutputSize(g_win->renderer, &w, &h);
    // The smaller ratio keeps the whole picture visible: 1500x1000 gives scale 2 and a 1280x960
    // picture at (110, 20). In a window below 640x480 the scale stays 1, the offsets turn negative
    // and the edges are cut off.
    int s = std::max(1, std::min(w / VGA_WIDTH, h / VGA_HEIGHT));
    *scale = s;
    return SDL_Rect{(w - VGA_WIDTH * s) / 2, (h - VGA_HEIGHT * s) / 2, VGA_WIDTH * s, VGA_HEIGHT * s};
}

// Composes the frame in the renderer without showing it; the caller must follow with
// SDL_RenderPresent. Clearing and copying happen on each call, even when the texture is still
// current.
void draw()
{
    if (!g_win->shown || g_win->shown_generation != vgadev_view_generation()) {
        vgadev_render(g_win->pixels.data());
        sdl->SDL_UpdateTexture(g_win->texture, nullptr, g_win->pixels.data(), VGA_WIDTH * 4);
        g_win->shown_generation = vgadev_view_generation();
    }
    int scale;
    SDL_Rect dst = picture_rect(&scale);
    sdl->SDL_SetRenderDrawColor(g_win->renderer, 0, 0, 0, 255);
    sdl->SDL_RenderClear(g_win->renderer);
    sdl->SDL_RenderCopy(g_win->renderer, g_win->texture, nullptr, &dst);
}

// Looks the key up by its physical position, not by the character of the host's layout; a key the
// table lacks is ignored.
void key_event(const SDL_KeyboardEvent& e)
{
    const front_key* k = front_key_by_usb(static_cast<int>(e.keysym.scancode));
    if (!k)
        return;
    std::vector<uint8_t> codes;
    if (e.type == SDL_KEYDOWN)
        front_key_make(*k, &codes);  // held keys repeat their make code
    else
        front_key_break(*k, &codes);
    for (uint8_t c : codes)
        kbd_feed_scan(c);
}

}  // namespace

bool win_open()
{
    if (g_win)
        return true;
    if (!sdl_load())
        return false;
    // Plain pixels: no OpenGL anywhere (the picture needs none).
    sdl->SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The hints must be set before the video subsystem and the renderer start, because SDL
    // consults them then.
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    auto* w = new window_state;
    int s = initial_scale();
    w->window = sdl->SDL_CreateWindow("VARN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, VGA_WIDTH * s,
                                 VGA_HEIGHT * s, SDL_WINDOW_RESIZABLE);
    if (w->window)
        w->renderer = sdl->SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer)
        w->texture = sdl->SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       VGA_WIDTH, VGA_HEIGHT);
    // Each step above runs only if the one before it succeeded, so a missing texture covers every
    // failure; what was made is released in reverse order.
    if (!w->texture) {
        if (w->renderer)
            sdl->SDL_DestroyRenderer(w->renderer);
        if (w->window)
            sdl->SDL_DestroyWindow(w->window);
        delete w;
        sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_DisplayMode dm;
    if (sdl->SDL_GetCurrentDisplayMode(0, &dm) == 0 && dm.refresh_rate > 0)
        w->frame_s = 1.0 / dm.refresh_rate;
    // Set before the first win_present, which returns at once while g_win is null.
    g_win = w;
    win_present(true);
    return true;
}

void win_close()
{
    if (!g_win)
        return;
    sdl->SDL_DestroyTexture(g_win->texture);
    sdl->SDL_DestroyRenderer(g_win->renderer);
    sdl->SDL_DestroyWindow(g_win->window);
    delete g_win;
    g_win = nullptr;
    sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl->SDL_Quit();
}

void win_present(bool force)
{
    if (!g_win)
        return;
    // Nothing changed since the last picture, so the call costs only this comparison.
    if (!force && g_win->shown && g_win->shown_generation == vgadev_view_generation())
        return;
    draw();
    sdl->SDL_RenderPresent(g_win->renderer);
    g_win->shown = true;
}

bool win_pump_events()
{
    if (!g_win)
        return false;
    bool closed = false;
    SDL_Event e;
    // Empties the queue even after a quit event. The window is not closed here; the caller learns
    // of it from the result.
    while (sdl->SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: closed = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: key_event(e.key); break;
        case SDL_MOUSEWHEEL:
            // With the flipped direction SDL reports the amounts reversed, so the sign is turned
            // back.
            if (e.wheel.y != 0)
                front_device_give({FRONT_DEVICE_WHEEL, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y});
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_MIDDLE)
                front_device_give({FRONT_DEVICE_SWITCH, -1});
            break;
        case SDL_WINDOWEVENT:
            // Only marks the picture as stale; the next win_present paints it.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                g_win->shown = false;
            break;
        default: break;
        }
    }
    return closed;
}

bool win_read_screen(uint32_t* xrgb)
{
    if (!g_win)
        return false;
    // Drawn afresh before reading, since the renderer's back buffer is not defined after a
    // present; for the same reason the read comes before SDL_RenderPresent.
    draw();
    int scale;
    SDL_Rect dst = picture_rect(&scale);
    std::vector<uint32_t> big(static_cast<size_t>(dst.w) * dst.h);
    bool ok = sdl->SDL_RenderReadPixels(g_win->renderer, &dst, SDL_PIXELFORMAT_RGB888, big.data(), dst.w * 4) == 0;
    sdl->SDL_RenderPresent(g_win->renderer);
    g_win->shown = true;
    if (!ok)
        return false;
    // One pixel is taken from the corner of each scaled block: at scale 2, pixel (3, 1) comes from
    // row 2, column 6 of the enlarged picture. The mask clears the unused top byte.
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x)
            xrgb[y * VGA_WIDTH + x] = big[static_cast<size_t>(y) * scale * dst.w + x * scale] & 0xFFFFFF;
    return true;
}

double win_frame_seconds() { return g_win ? g_win->frame_s : 1.0 / 60; }

#else

// Without SDL2 the calls behave as if no window could ever be opened, so callers need no
// conditionals of their own.
bool win_open() { return false; }
void win_close() {}
void win_present(bool) {}
bool win_pump_events() { return false; }
bool win_read_screen(uint32_t*) { return false; }
double win_frame_seconds() { return 1.0 / 60; }

#endif
