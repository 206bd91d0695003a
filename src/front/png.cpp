// png.cpp - screenshots as PNG files through libpng.
#include <cstdio>
#include <vector>

#include "front/front.h"
#include "pc/vga/vgadev.h"

#ifdef VARN_HAVE_PNG
#include <png.h>

namespace {

// Writes one VGA picture of packed 0xRRGGBB pixels as an 8-bit RGB PNG through libpng, and reads a
// PNG file back into the same pixel layout. The writer works on a temporary file that takes the
// real name only after a complete write and close. A build without VARN_HAVE_PNG keeps both entry
// points, and they then return -1.
bool write_file(FILE* f, const uint32_t* xrgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Constructed before setjmp: libpng reports errors by jumping back there, and a vector built
    // after that point would be skipped over without its destructor.
    std::vector<png_byte> row(VGA_WIDTH * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, VGA_WIDTH, VGA_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < VGA_HEIGHT; ++y) {
        const uint32_t* src = xrgb + y * VGA_WIDTH;
        for (int x = 0; x < VGA_WIDTH; ++x) {
            row[x * 3] = static_cast<png_byte>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int front_write_png(const std::string& path, const uint32_t* xrgb)
{
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return -1;
    bool ok = write_file(f, xrgb);
    // fclose stands first so that the file is closed even after a failed write; its result counts
    // because buffered data may reach the disk only here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return -1;
    }
    return 0;
}

int front_read_png(const std::string& path, int* width, int* height, std::vector<uint32_t>* xrgb)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return -1;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return -1;
    }
    *width = static_cast<int>(img.width);
    *height = static_cast<int>(img.height);
    xrgb->resize(static_cast<size_t>(*width) * *height);
    // Three bytes make one pixel: 0x12, 0x34, 0x56 become 0x123456, with the top byte zero.
    for (size_t i = 0; i < xrgb->size(); ++i)
        (*xrgb)[i] = static_cast<uint32_t>(buf[i * 3] << 16 | buf[i * 3 + 1] << 8 | buf[i * 3 + 2]);
    return 0;
}

#else

int front_write_png(const std::string&, const uint32_t*) { return -1; }
int front_read_png(const std::string&, int*, int*, std::vector<uint32_t>*) { return -1; }

#endif
