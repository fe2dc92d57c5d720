#pragma once

#include "kv_formcontainer_export.h"

#include <QDialog>

#include <memory>

class QListWidget;

namespace kv {

/// Asks which print form of the object's class to print with: the class's visible print
/// form references, listed by caption. OK (or a double click, or Enter) on a form sets
/// SelectedPrintFormName; Cancel leaves it empty.
class KV_FORMCONTAINER_EXPORT frmPrintFormSelection : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString SelectedPrintFormName READ SelectedPrintFormName)

public:
    explicit frmPrintFormSelection(QWidget* parent = nullptr);
    ~frmPrintFormSelection() override;

    /// Lists the print forms of the class of m_DataObject (an IDataObject), the first one
    /// current.
    void LoadValues(const std::shared_ptr<QObject>& m_DataObject);
    QString SelectedPrintFormName() const { return m_selectedPrintFormName; }
    QListWidget& lstList() const { return *m_lstList; }

    void accept() override;

private:
    QListWidget* m_lstList;
    QString m_selectedPrintFormName;
};

} // namespace kv
