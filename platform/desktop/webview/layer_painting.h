#pragma once

namespace platform {

// Has the web processes started after this call paint their pages' layers
// on the CPU; the layers are still composited through GL, so a see-through
// window keeps its alpha. A value the user set for the same WebKit variable
// stays as it is. Call it before any other thread runs: it sets the
// process's environment, which the web processes inherit.
void paint_layers_on_cpu();

}  // namespace platform
