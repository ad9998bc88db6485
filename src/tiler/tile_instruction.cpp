/*
 * Writes a tile instruction as one line of text, with the size before the position.
 */
#include "src/tiler/tile_instruction.h"

#include "src/tiler/number_text.h"

namespace vormix::tiler {

std::string describe(const TileInstruction& instruction) {
  return "TileInstruction(size: " + sizeText(instruction.size) + ", position: " + pointText(instruction.position) + ")";
}

}  // namespace vormix::tiler
