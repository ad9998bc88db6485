// The fraction of the screen that the next half-type move gives a window.
// The raw values are the 32-bit floats nearest to the decimals 0.5, 0.66667
// and 0.33333 (not two and one thirds): the layouts widen them exactly.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vormix::tiler {

enum class TileState { half, twoThirds, oneThird };

inline constexpr std::array<TileState, 3> allCases = {TileState::half, TileState::twoThirds, TileState::oneThird};

float rawValue(TileState state);
// The case whose raw value equals `raw` exactly; none for any other value.
std::optional<TileState> tileStateFromRawValue(float raw);
// "half", "twoThirds" or "oneThird".
std::string_view caseName(TileState state);
// half -> twoThirds -> oneThird -> half.
TileState nextState(TileState state);

}  // namespace vormix::tiler
