// A web view asked to paint part of itself paints the wrong part. It keeps
// its last frame upside down and turns the picture over before painting it,
// but it gives the area to paint after turning: what gets painted is the
// area mirrored top to bottom, cut to the area asked for. A part another
// window uncovered (on a screen without a compositing manager, which would
// have kept the pixels) thus keeps, wholly or partly, the plain ground the
// X server filled it with. Asked to paint all of itself, the mirrored area
// is the area. The view's own new frames ask for all of it already.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace platform {

// From now on for the life of `window` (also when it is made anew on the X
// server): whatever part of it needs painting, all of it is painted.
void repaint_whole(GtkWindow* window);

}  // namespace platform
