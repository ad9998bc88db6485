/*
 * Plain lookups over the three fractions, with no shared state. The search back from a number goes
 * through rawValue(), so both directions use one set of values.
 */
#include "src/tiler/tile_state.h"

namespace vormix::tiler {

float rawValue(TileState state) {
  switch (state) {
    case TileState::half: return 0.5f;
    case TileState::twoThirds: return 0.66667f;
    case TileState::oneThird: return 0.33333f;
  }
  // Reached only by a value outside the three cases, such as one made by a cast.
  return 0.5f;
}

std::optional<TileState> tileStateFromRawValue(float raw) {
  for (TileState state : allCases) {
    // The comparison is exact: 0.66667f finds twoThirds, while 2.0f / 3 finds nothing.
    if (rawValue(state) == raw) return state;
  }
  return std::nullopt;
}

std::string_view caseName(TileState state) {
  switch (state) {
    case TileState::half: return "half";
    case TileState::twoThirds: return "twoThirds";
    case TileState::oneThird: return "oneThird";
  }
  return "half";
}

TileState nextState(TileState state) {
  switch (state) {
    case TileState::half: return TileState::twoThirds;
    case TileState::twoThirds: return TileState::oneThird;
    case TileState::oneThird: return TileState::half;
  }
  return TileState::half;
}

}  // namespace vormix::tiler
