#pragma once

namespace kv {

/// Where a right click on the list landed.
enum EGroupViewPopupObject {
    GridHit = 0,    ///< a data row
    CaptionHit = 1, ///< the header row
    EmptyRowHit = 2 ///< the empty last row
};

} // namespace kv
