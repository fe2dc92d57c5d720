#pragma once

#include <IBusinessObject.h>

#include <QObject>
#include <QString>

#include <functional>

namespace kv::testing {

/// A head object saved with its detail rows: inside the saving transaction it replaces the
/// object's rows of TestLine with Lines rows noted "QTY.N", before the head row is
/// written. A new object gets no rows (it has no ID yet).
class LinesBusinessObject : public QObject, public IBusinessObject
{
public:
    static constexpr int Lines = 3;
    static inline const QString ProgId = QStringLiteral("Test.Lines");

    /// Line number whose row names a missing head object (the reference refuses it);
    /// 0 for none.
    static inline int brokenLine = 0;
    /// Called after each row written, with its number.
    static inline std::function<void(int)> afterLine;

    static void registerClass();
    /// The note of row line of an object whose Qty is qty.
    static QString note(int qty, int line);

    void BeforeAddObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&,
                         std::shared_ptr<QObject>&) override
    {}
    void BeforeEditObject(std::shared_ptr<QObject>&, std::shared_ptr<QObject>&, bool&) override {}
    void AfterFormLoad(QWidget*) override {}
    bool BeforeSaveInTransaction(IDataObject& object, IDataService& service, bool isNew) override;
};

} // namespace kv::testing
