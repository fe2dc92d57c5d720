#pragma once

namespace kv::dtb {

/// What the box edits and shows. Other values are kept but show "Error" and edit nothing.
enum tag_EnmMode { mdDate = 0, mdTime = 1, mdLongDate = 2 };

/// The edge drawn around the box (shared with the calculator's numbering).
enum tag_EnmBorderStyle { bsCNone = 0, bsCBump = 1, bsCEtched = 2, bsCRaised = 3, bsCSunken = 4 };

/// Where the text sits between the left edge and the drop-down button.
enum tag_EnmAlignment { algLeft = 0, algCenter = 1, algRight = 2 };

} // namespace kv::dtb
