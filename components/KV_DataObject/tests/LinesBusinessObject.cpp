/*
 * Implements the test business object that rewrites an item's detail rows inside the saving
 * transaction. Static hooks let a test break one row or observe each one written.
 */
#include "LinesBusinessObject.h"

#include <IDataObject.h>
#include <IDataService.h>
#include <ObjectFactory.h>
#include <Recordset.h>

#include <memory>

namespace kv::testing {

namespace {

// Binds the values as one VariantArray of parameters and closes any recordset returned.
void run(IDataService& service, const QString& sql, std::vector<Variant> values)
{
    VariantArray array;
    array.items = std::move(values);
    if (const auto rs = service.ExecuteSQL(sql, Variant(std::move(array))))
        rs->Close();
}

} // namespace

void LinesBusinessObject::registerClass()
{
    ObjectFactory::registerClass(ProgId, [] { return std::make_shared<LinesBusinessObject>(); });
}

QString LinesBusinessObject::note(int qty, int line)
{
    // note(12, 3) gives "12.3".
    return QStringLiteral("%1.%2").arg(qty).arg(line);
}

bool LinesBusinessObject::BeforeSaveInTransaction(IDataObject& object, IDataService& service,
                                                  bool isNew)
{
    // A new object has no ID yet, so no rows are written for it.
    if (isNew)
        return false;
    const Variant id = object.ID();
    const int qty = object.Value(QStringLiteral("Qty")).toLong();
    // The old rows are deleted first, so the object ends up with exactly Lines rows.
    run(service, QStringLiteral("DELETE FROM [TestLine] WHERE [Item] = ?"), {id});
    for (int line = 1; line <= Lines; ++line) {
        // Head -1 names no TestItem, so the reference refuses this insert and the save fails at
        // that line.
        const Variant head = line == brokenLine ? Variant(std::int32_t(-1)) : id;
        run(service, QStringLiteral("INSERT INTO [TestLine] ([Item], [Note]) VALUES (?, ?)"),
            {head, Variant(note(qty, line))});
        // Lets a test act between rows while the transaction is still open.
        if (afterLine)
            afterLine(line);
    }
    return false;
}

} // namespace kv::testing
