#pragma once

#include "platform_export.h"

#include <QString>

namespace kv {

/// A tooltip showing text exactly as it stands. Tooltips render anything that looks like
/// HTML, so a stored value such as "<img width=20000 ...>" would be drawn (and allocated)
/// instead of shown: the text is escaped into a paragraph. Empty stays empty, so that no
/// tooltip shows.
PLATFORM_EXPORT QString plainToolTip(const QString& text);

} // namespace kv
