// Build-time tool: rewrites a rendered sprite PNG so that it decodes faster, with the
// same pixels. The renderer's PNGs use the adaptive (mostly Paeth) filter over RGBA,
// which made a 1000x660 panel 8 ms to decode, most of the game's first frame. A
// sprite of at most 256 colours (the flat panels) becomes a palette image with
// transparency, four times less to inflate; any other keeps RGBA with the Up filter.
// The result is read back and compared with the input; if the pixels differ in any
// way, or the input is not a plain 8-bit RGBA image, the input is copied unchanged.
//   undercover-sprite-pack IN.png OUT.png
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Image {
  png_uint_32 w = 0, h = 0;
  std::vector<png_byte> rgba;  // w * h * 4
};

// Reads an image as 8-bit RGBA with the transformations SDL_image applies (palette and
// low depths expanded, transparency to alpha, grey to RGB, 16 bits stripped).
bool readRgba(const char* path, Image& img, bool& plainRgba) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(f);
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &img.w, &img.h, &depth, &colour, &interlace, nullptr, nullptr);
  // Anything a decoder could treat differently (colour profiles, gamma) stays as it is.
  plainRgba = depth == 8 && colour == PNG_COLOR_TYPE_RGB_ALPHA && interlace == PNG_INTERLACE_NONE &&
              !png_get_valid(png, info, PNG_INFO_gAMA) &&
              !png_get_valid(png, info, PNG_INFO_iCCP) && !png_get_valid(png, info, PNG_INFO_sRGB);
  if (depth == 16) png_set_strip_16(png);
  png_set_expand(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(img.w) * 4)
    longjmp(png_jmpbuf(png), 1);
  img.rgba.assign(static_cast<std::size_t>(img.w) * img.h * 4, 0);
  rows.resize(img.h);
  for (png_uint_32 y = 0; y < img.h; ++y)
    rows[y] = img.rgba.data() + static_cast<std::size_t>(y) * img.w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// The palette of an image of at most 256 colours (in order of first appearance) and
// its pixels as indices; false for more colours.
bool paletteOf(const Image& img, std::map<png_uint_32, png_byte>& index,
               std::vector<png_byte>& indices) {
  indices.reserve(img.rgba.size() / 4);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    png_uint_32 key;
    std::memcpy(&key, &img.rgba[i], 4);
    auto it = index.find(key);
    if (it == index.end()) {
      if (index.size() == 256) return false;
      it = index.emplace(key, static_cast<png_byte>(index.size())).first;
    }
    indices.push_back(it->second);
  }
  return true;
}

struct Plan {
  bool palette = false;
  std::vector<png_color> colours;
  std::vector<png_byte> alphas, indices;
};

// Everything libpng may jump out of reads the plan through a reference, so nothing of
// it lives in a register across the jump.
bool writePng(const char* path, const Image& img, const Plan& plan);

bool write(const char* path, const Image& img) {
  std::map<png_uint_32, png_byte> index;
  Plan plan;
  plan.palette = paletteOf(img, index, plan.indices);
  if (plan.palette) {
    plan.colours.resize(index.size());
    plan.alphas.resize(index.size());
    for (const auto& [key, i] : index) {
      png_byte c[4];
      std::memcpy(c, &key, 4);
      plan.colours[i] = {c[0], c[1], c[2]};
      plan.alphas[i] = c[3];
    }
  }
  return writePng(path, img, plan);
}

bool writePng(const char* path, const Image& img, const Plan& plan) {
  const bool& palette = plan.palette;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.w, img.h, 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_set_PLTE(png, info, plan.colours.data(), static_cast<int>(plan.colours.size()));
    png_set_tRNS(png, info, plan.alphas.data(), static_cast<int>(plan.alphas.size()), nullptr);
  }
  png_set_filter(png, 0, palette ? PNG_FILTER_NONE : PNG_FILTER_UP);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  const std::size_t stride = palette ? img.w : static_cast<std::size_t>(img.w) * 4;
  const png_byte* base = palette ? plan.indices.data() : img.rgba.data();
  for (png_uint_32 y = 0; y < img.h; ++y)
    png_write_row(png, const_cast<png_bytep>(base + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool copyFile(const char* from, const char* to) {
  std::FILE* in = std::fopen(from, "rb");
  std::FILE* out = in ? std::fopen(to, "wb") : nullptr;
  bool ok = in && out;
  char buf[65536];
  for (std::size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
    ok = std::fwrite(buf, 1, n, out) == n;
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: undercover-sprite-pack IN.png OUT.png\n");
    return 2;
  }
  Image in, back;
  bool plain = false, ignored = false;
  if (!readRgba(argv[1], in, plain)) {
    std::fprintf(stderr, "undercover-sprite-pack: cannot read %s as PNG\n", argv[1]);
    return 1;
  }
  if (plain && write(argv[2], in) && readRgba(argv[2], back, ignored) && back.w == in.w &&
      back.h == in.h && back.rgba == in.rgba)
    return 0;
  if (!copyFile(argv[1], argv[2])) {
    std::fprintf(stderr, "undercover-sprite-pack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
