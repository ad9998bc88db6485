#pragma once
// The pages of the program, compressed and compiled in (target
// `vormix_assets`, generated from pages/dist by the asset embedder).
#include "platform/data/assets/asset_table.h"

namespace vormix {

// Built on first use and read-only afterwards; safe to call from any thread.
const platform::AssetTable& embedded_assets();

}  // namespace vormix
