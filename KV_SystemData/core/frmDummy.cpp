/*
 * Builds a zero-width child of the background, moved left of its origin, so it stays unseen.
 */
#include "frmDummy.h"

namespace kv {

frmDummy::frmDummy(QWidget& background)
    : QWidget(&background)
{
    setObjectName(QStringLiteral("frmDummy"));
    setWindowTitle(QStringLiteral("frmDummy"));
    resize(0, height());
    move(-2 * width(), 0);
}

frmDummy::~frmDummy() = default;

} // namespace kv
