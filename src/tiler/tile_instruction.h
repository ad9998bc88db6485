// A window frame to apply: the size to take and the top-left corner to move
// to, in accessibility coordinates (origin at the reference screen's
// top-left corner, y downward).
#pragma once

#include <string>

#include "platform/windowing/geometry.h"

namespace vormix::tiler {

struct TileInstruction {
  platform::CGSize size;
  platform::CGPoint position;
};

// "TileInstruction(size: (960.0, 1080.0), position: (1440.0, -280.0))"
std::string describe(const TileInstruction& instruction);

}  // namespace vormix::tiler
