/*
 * Supplies the demo order's hooks. BeforeAddObject fills in the date, the status and a proposed
 * number, and BeforeEditObject makes closed orders read-only. BeforeSaveInTransaction replaces the
 * proposal with a number read inside the saving transaction. m_proposedNumber links the add and
 * save steps, so the save recognises the proposal only when BeforeAddObject ran first on the same
 * object. NextNumber scans the stored numbers that carry the prefix and returns the one after the
 * highest.
 */
#include "SalesOrderBusinessObject.h"

#include <ErrorTrap.h>
#include <IDataObject.h>
#include <IDataService.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Recordset.h>

#include <QDate>

namespace kv::demo {

namespace {

// Registers the factory when the library's statics are initialised; each creation makes a fresh
// object, so each order window keeps its own proposed number.
const ProgIdRegistration registration{QStringLiteral("Demo.SalesOrder"),
                                      [] { return std::make_shared<SalesOrderBusinessObject>(); }};

constexpr std::int32_t StatusNew = 1;
constexpr std::int32_t StatusClosed = 4;
const QString NumberPrefix = QStringLiteral("З-");

// Throws TypeMismatch when the object is null or is not an IDataObject, so every hook fails before
// it reads or writes any field.
IDataObject& dataObjectOf(const std::shared_ptr<QObject>& object)
{
    auto* data = dynamic_cast<IDataObject*>(object.get());
    if (!data)
        throw Error(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    return *data;
}

} // namespace

SalesOrderBusinessObject::SalesOrderBusinessObject(QObject* parent)
    : QObject(parent)
{}

SalesOrderBusinessObject::~SalesOrderBusinessObject() = default;

void SalesOrderBusinessObject::BeforeAddObject(std::shared_ptr<QObject>& dataObject,
                                               std::shared_ptr<QObject>& dataService,
                                               std::shared_ptr<QObject>& reserved)
{
    Q_UNUSED(reserved);
    trap(QStringLiteral("SalesOrder::BeforeAddObject"), [&] {
        IDataObject& order = dataObjectOf(dataObject);
        order.setValue(QStringLiteral("OrderDate"),
                       Variant::fromDate(toOleDate(QDate::currentDate())));
        order.setValue(QStringLiteral("Status"), Variant(StatusNew));
        // Without a data service the order gets no number here; the save step then assigns one,
        // because an empty number counts as untyped.
        if (dataService) {
            m_proposedNumber = NextNumber(*dataService);
            order.setValue(QStringLiteral("Number"), Variant(m_proposedNumber));
        }
    });
}

void SalesOrderBusinessObject::BeforeEditObject(std::shared_ptr<QObject>& dataObject,
                                                std::shared_ptr<QObject>& dataService,
                                                bool& isReadOnly)
{
    Q_UNUSED(dataService);
    trap(QStringLiteral("SalesOrder::BeforeEditObject"), [&] {
        const Variant status = dataObjectOf(dataObject).Value(QStringLiteral("Status"));
        // A Null status never locks the window; only status 4 sets isReadOnly, and this hook never
        // clears the flag.
        if (!status.isNull() && status.toLong() == StatusClosed)
            isReadOnly = true;
    });
}

void SalesOrderBusinessObject::AfterFormLoad(QWidget* window)
{
    Q_UNUSED(window);
}

bool SalesOrderBusinessObject::BeforeSaveInTransaction(IDataObject& dataObject,
                                                       IDataService& dataService, bool isNew)
{
    return trap(QStringLiteral("SalesOrder::BeforeSaveInTransaction"), [&] {
        // An edited order keeps its number, and so does a new order whose typed number differs
        // from the proposal; false reports that nothing was written.
        if (!isNew)
            return false;
        const Variant number = dataObject.Value(QStringLiteral("Number"));
        const QString typed = number.isNull() ? QString() : number.toString().trimmed();
        if (!typed.isEmpty() && typed != m_proposedNumber)
            return false;
        // Read inside the transaction: the numbers other programs saved meanwhile count.
        m_proposedNumber = NextNumber(dataService);
        dataObject.setValue(QStringLiteral("Number"), Variant(m_proposedNumber));
        return true;
    });
}

QString SalesOrderBusinessObject::NextNumber(QObject& dataService)
{
    auto* service = dynamic_cast<IDataService*>(&dataService);
    return service ? NextNumber(*service) : QString();
}

QString SalesOrderBusinessObject::NextNumber(IDataService& service)
{
    VariantArray pattern;
    pattern.items.push_back(Variant(NumberPrefix + u'%'));
    const auto rs = service.ExecuteSQL(
        QStringLiteral("SELECT [Number] FROM [SalesOrder] WHERE [Number] LIKE ?"),
        Variant(std::move(pattern)));
    int highest = 0;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        bool ok = false;
        // Strips the prefix and parses the rest, skipping rows whose rest is not an integer. With
        // prefix+0007 and prefix+0012 stored, highest ends at 12.
        const int number = rs->Fields(0).Value().toString().mid(NumberPrefix.size()).toInt(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    rs->Close();
    // Pads to at least four digits: highest 12 gives prefix+0013, while highest 9999 gives
    // prefix+10000 with five digits.
    return NumberPrefix + QStringLiteral("%1").arg(highest + 1, 4, 10, QLatin1Char('0'));
}

} // namespace kv::demo
