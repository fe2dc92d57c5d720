#include "ObjectEditComboBox.h"

#include <QLineEdit>

namespace kv {

ObjectEditComboBox::ObjectEditComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Typing is matched on leaving the box, not completed while typing.
    setCompleter(nullptr);
}

void ObjectEditComboBox::showPopup()
{
    Q_EMIT DropDown();
    QComboBox::showPopup();
}

} // namespace kv
