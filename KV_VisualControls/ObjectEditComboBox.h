#pragma once

#include <QComboBox>

namespace kv {

/// The edit panel's editable combo: tells before its list drops down, so a filtered
/// master list can be read again for the typed text first.
class ObjectEditComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ObjectEditComboBox(QWidget* parent = nullptr);

    void showPopup() override;

Q_SIGNALS:
    void DropDown();
};

} // namespace kv
