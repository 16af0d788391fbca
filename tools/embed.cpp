// Build-time helper: turns source files into the bytes the program embeds.
//   quab-embed rgba <png> <out>       512x512 RGBA pixels, straight alpha
//   quab-embed brotli <in> <out>      Brotli, quality 11, window 22
//   quab-embed csp-hash <in> <out>    'sha256-<base64>' of the file
//   quab-embed png <png> <out> <size> the icon scaled to size x size, as PNG
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const char* path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

void rgba(const char* in, const char* out) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(in, &error);
    if (!pixbuf) throw std::runtime_error(std::string(in) + ": " + error->message);
    const int size = 512;
    if (gdk_pixbuf_get_width(pixbuf) != size || gdk_pixbuf_get_height(pixbuf) != size)
        throw std::runtime_error(std::string(in) + ": the icon must be 512x512");
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    std::vector<unsigned char> pixels(size_t(size) * size * 4);
    const guchar* src = gdk_pixbuf_read_pixels(with_alpha);
    int stride = gdk_pixbuf_get_rowstride(with_alpha);
    for (int y = 0; y < size; ++y)
        std::copy_n(src + size_t(y) * stride, size_t(size) * 4, pixels.data() + size_t(y) * size * 4);
    write_file(out, pixels.data(), pixels.size());
    g_object_unref(with_alpha);
    g_object_unref(pixbuf);
}

// For the icon theme: each size drawn from the one 512x512 source at build time.
void png(const char* in, const char* out, const char* size_text) {
    int size = std::atoi(size_text);
    if (size < 1 || size > 4096) throw std::runtime_error(std::string("bad icon size ") + size_text);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(in, &error);
    if (!pixbuf) throw std::runtime_error(std::string(in) + ": " + error->message);
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(with_alpha, size, size, GDK_INTERP_HYPER);
    bool saved = scaled && gdk_pixbuf_save(scaled, out, "png", &error, "compression", "9", nullptr);
    std::string message = saved ? "" : std::string(out) + ": " + (error ? error->message : "cannot scale");
    if (scaled) g_object_unref(scaled);
    g_object_unref(with_alpha);
    g_object_unref(pixbuf);
    if (!saved) throw std::runtime_error(message);
}

void brotli(const char* in, const char* out) {
    std::string data = read_file(in);
    size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::vector<uint8_t> buffer(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_TEXT, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &size, buffer.data()))
        throw std::runtime_error("brotli compression failed");
    write_file(out, buffer.data(), size);
}

void csp_hash(const char* in, const char* out) {
    std::string data = read_file(in);
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum, digest, &length);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, length);
    std::string text = std::string("'sha256-") + b64 + "'";
    g_free(b64);
    write_file(out, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc != (mode == "png" ? 5 : 4)) {
        std::fprintf(stderr, "usage: quab-embed rgba|brotli|csp-hash <in> <out>\n"
                             "       quab-embed png <in> <out> <size>\n");
        return 2;
    }
    try {
        if (mode == "rgba") rgba(argv[2], argv[3]);
        else if (mode == "png") png(argv[2], argv[3], argv[4]);
        else if (mode == "brotli") brotli(argv[2], argv[3]);
        else if (mode == "csp-hash") csp_hash(argv[2], argv[3]);
        else throw std::runtime_error("unknown mode " + mode);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quab-embed: %s\n", e.what());
        return 1;
    }
    return 0;
}
