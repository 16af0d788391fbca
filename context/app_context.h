// The compiled-in application context handed to the platform layer.
#pragma once

#include "platform/core/assets.h"
#include "platform/core/context.h"

namespace quab {

using AppContext = platform::AppContext;
using AssetTable = platform::AssetTable;

// The asset table's descriptor, from constant data.
AssetTable make_asset_table();

// Assembles the context from the build's constants; throws only should a constant fail to parse.
AppContext build_app_context(AssetTable assets);

}  // namespace quab
