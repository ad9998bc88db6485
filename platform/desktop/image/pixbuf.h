// An RGBA image handed to GTK.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/desktop/image/rgba_image.h"

namespace platform {

// A new pixbuf holding a copy of `image` (caller owns the reference); null
// for an empty image.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

}  // namespace platform
