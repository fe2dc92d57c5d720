#pragma once

#include "kv_formcontainer_export.h"

#include <IFormContainer.h>

#include <QObject>

#include <memory>

namespace kv {

/// The framework's form container (ProgID "KV_FormContainer.Container"): it makes the
/// list window (frmDictionaryList) and the edit window (frmDictionary), opens them, and
/// deletes the current object of a list. It has no state of its own.
class KV_FORMCONTAINER_EXPORT Container : public QObject,
                                          public IFormContainer,
                                          public std::enable_shared_from_this<Container>
{
    Q_OBJECT

public:
    explicit Container(QObject* parent = nullptr);
    ~Container() override;

    void OpenNewObjectForm(QWidget*& frmCli, const QString& sClassName, const Variant& lHeadID,
                           const QString& sInheritCaption, const QString& sParentFormKey) override;
    void OpenEditObjectForm(const Variant& vID, QWidget*& frmCli, const QString& sClassName,
                            bool bReadOnly, const QString& sInheritCaption,
                            const QString& sParentFormKey) override;
    QWidget* GetClassForm(const QString& sClassName, const Variant& FormType) override;
    void DeleteObject(QWidget*& GroupView, const Variant& vID) override;

    /// The container a window made by a container routes its requests to: the window's
    /// own, else a new one of ours.
    static std::shared_ptr<IFormContainer> of(const std::shared_ptr<QObject>& container);
};

} // namespace kv
