/*
 * Builds a descending chain of scaled pixbufs, each starting from the previous result, so a large
 * image is not shrunk to a tiny one in a single step.
 */
#include "platform/gtk/icon_sizes.h"

#include <algorithm>

namespace platform {

std::vector<GdkPixbuf*> icon_sizes(GdkPixbuf* image, std::span<const int> sizes) {
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int side = std::max(width, height);
    std::vector<GdkPixbuf*> out;
    if (!sizes.empty() && side <= sizes.front()) out.push_back(GDK_PIXBUF(g_object_ref(image)));
    GdkPixbuf* larger = image;
    for (int size : sizes) {
        if (size >= side) continue;
        // A 400x100 image at size 48 gives 48x12; the lower bound of 1 keeps very thin images
        // drawable.
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(larger, std::max(1, width * size / side),
                                                    std::max(1, height * size / side), GDK_INTERP_BILINEAR);
        if (!scaled) break;
        out.push_back(scaled);
        larger = scaled;
    }
    return out;
}

}  // namespace platform
