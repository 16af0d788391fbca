// One image at the sizes desktops draw icons in, for window icons and tray icons alike.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>
#include <vector>

namespace platform {

// The image at the given sizes, largest first (sizes in that order): the image itself when its
// longer side is no more than the first size, then each size below that side, keeping the
// image's proportions, each scaled from the next larger one. The caller owns the pixbufs.
std::vector<GdkPixbuf*> icon_sizes(GdkPixbuf* image, std::span<const int> sizes);

}  // namespace platform
