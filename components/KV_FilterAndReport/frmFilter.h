#pragma once

#include "kv_filterandreport_export.h"

#include <QDialog>

#include <memory>

namespace kv {

class CollectionW;
class ObjectEdit;

/// The filter dialog of a class view: an edit panel in filter mode over the view's filter
/// attributes, with OK and Cancel. OK (or the panel's own save-and-close button) checks
/// the mandatory values; a refusal is shown and the dialog stays open.
class KV_FILTERANDREPORT_EXPORT frmFilter : public QDialog
{
    Q_OBJECT

public:
    frmFilter(const QString& sClassViewName, const QString& sClassViewCaption,
              QWidget* parent = nullptr);
    ~frmFilter() override;

    /// Builds the panel; start, when given, supplies the values it starts from.
    void Load(const std::shared_ptr<CollectionW>& start);
    ObjectEdit* objectEdit() const;
    void cmdOK_Click();

    /// After OK: the filter attributes with the chosen values, and their text
    /// "Caption: value; ..." over the attributes that show a value.
    std::shared_ptr<CollectionW> Parameters() const;
    QString FilterText() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace kv
