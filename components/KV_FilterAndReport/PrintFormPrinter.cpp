/*
 * Fills an HTML print form with data and prints or previews it. FilledHtml looks up the form's
 * properties in MetaData. It reads its template from inside the application's printforms folder
 * and runs the form's query with the object ID as parameter. It then hands the template, the
 * resulting table and three extra values (caption, print date, object ID) to
 * PrintFormTemplate::Fill. Document wraps that HTML in a QTextDocument, and PrintForm builds the
 * document under a busy pointer before showing the preview or print dialog.
 */
#include "PrintFormPrinter.h"
#include "PrintFormTemplate.h"

#include <CollectionW.h>
#include <Common.h>
#include <Dialogs.h>
#include <ErrorTrap.h>
#include <IDataService.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <MousePointerHelper.h>
#include <ObjectFactory.h>
#include <OleDate.h>
#include <Recordset.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace kv {

namespace {

// Constructed at program start, pairing the prog ID with a factory that makes a new
// PrintFormPrinter.
const ProgIdRegistration registration{QStringLiteral("KV_FilterAndReport.PrintForm"),
                                      [] { return std::make_shared<PrintFormPrinter>(); }};

QString text(const char* key)
{
    return Common::SystemString(QLatin1String(key));
}

// Every template failure is raised through here as a SystemError carrying the given text.
[[noreturn]] void refuse(const QString& description)
{
    throw Error(ErrorNumber::SystemError, description, QString(), UserCritical);
}

/// The template's file, which must lie inside the application's "printforms/" folder.
QString templatePath(const TPrintForm& form)
{
    // Canonical paths resolve ".." and symbolic links, and are empty for a file that does not
    // exist. Requiring the root plus a slash refuses a name like "../x.html", a link leading
    // outside, the folder itself, and a sibling folder such as "printforms2".
    const QDir folder(Common::SystemValue(QStringLiteral("ApplicationPath")) +
                      QStringLiteral("/printforms"));
    const QString name = form.TemplateName;
    const QFileInfo file(folder.filePath(name));
    const QString canonical = file.canonicalFilePath();
    const QString root = folder.canonicalPath();
    if (name.isEmpty() || canonical.isEmpty() || root.isEmpty() ||
        !canonical.startsWith(root + QLatin1Char('/')))
        refuse(text("ErrorMessagePrintFormTemplateNotFound") + QStringLiteral(" <") + name +
               QLatin1Char('>'));
    return canonical;
}

QString readTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(text("ErrorMessagePrintFormTemplateNotFound") + QStringLiteral(" <") + path +
               QStringLiteral("> ") + file.errorString());
    // The bytes are decoded as UTF-8, whatever charset the template declares.
    return QString::fromUtf8(file.readAll());
}

// Parts are joined as stored, so each must carry its own keyword: "SELECT a" and "FROM t" with the
// other parts blank give "SELECT a FROM t".
QString statementOf(const TQuery& query)
{
    QStringList parts;
    for (const QString& part : {query.SelectPart, query.FromPart, query.WherePart, query.GroupPart,
                                query.HavingPart, query.OrderPart}) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    return parts.join(QLatin1Char(' '));
}

// Null, empty and missing values reach the table as no value rather than as empty text.
std::optional<QString> displayText(const Variant& value)
{
    const QLocale locale;
    switch (value.type()) {
    case Variant::Type::Missing:
    case Variant::Type::Empty:
    case Variant::Type::Null:
        return std::nullopt;
    case Variant::Type::Single:
    case Variant::Type::Double:
        // Only Single and Double get two fixed decimals, in locale form: 1234.5 becomes "1,234.50"
        // in an English locale. Other numbers fall through to plain text.
        return locale.toString(value.toDouble(), 'f', 2);
    case Variant::Type::Date: {
        const QDateTime moment = fromOleDate(value.toDate());
        // A date at exactly midnight shows only its day; any other time shows date and time.
        if (moment.time() == QTime(0, 0))
            return locale.toString(moment.date(), QLocale::ShortFormat);
        return locale.toString(moment, QLocale::ShortFormat);
    }
    default:
        return value.toString();
    }
}

PrintFormTemplate::Table readTable(const TPrintForm& form, const Variant& objectID)
{
    PrintFormTemplate::Table table;
    const QString sql = statementOf(form.Query);
    // A form without a query yields a table with no columns and no rows.
    if (sql.isEmpty())
        return table;
    auto service = Common::SystemReferenceAs<IDataService>(QStringLiteral("DataService"));
    if (!service)
        throw Error::typeMismatch();
    auto parameters = std::make_shared<CollectionW>();
    // The object ID is the query's only parameter, under the name "ID".
    parameters->Add(objectID, QStringLiteral("ID"));
    const std::shared_ptr<Recordset> rs = service->ExecuteSQL(
        sql, Variant(std::static_pointer_cast<QObject>(parameters)), form.DataSourceName);
    if (!rs)
        return table;
    // Columns take the field names; each row holds one entry per field in the same order.
    for (int i = 0; i < rs->FieldCount(); ++i)
        table.columns.append(rs->Fields(i).Name());
    for (; !rs->IsEOF(); rs->MoveNext()) {
        auto& row = table.rows.emplace_back();
        for (int i = 0; i < rs->FieldCount(); ++i)
            row.push_back(displayText(rs->Fields(i).Value()));
    }
    rs->Close();
    return table;
}

// The dialogs' parent is the active window, which may be null.
QWidget* owner()
{
    return QApplication::activeWindow();
}

} // namespace

PrintFormPrinter::PrintFormPrinter(QObject* parent)
    : QObject(parent)
{}

PrintFormPrinter::~PrintFormPrinter() = default;

QString PrintFormPrinter::FilledHtml(const QString& sPrintFormName, const Variant& vObjectID) const
{
    // The context string names both the method and the form for whatever trap does with a raised
    // error.
    return trap(QStringLiteral("PrintForm::FilledHtml::") + sPrintFormName, [&] {
        auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        if (!metaData)
            throw Error::typeMismatch();
        const TPrintForm form = metaData->GetPrintFormProperties(sPrintFormName);
        const QString html = readTemplate(templatePath(form));
        const QHash<QString, QString> extras{
            {QStringLiteral("PrintFormCaption"), form.ReportCaption},
            {QStringLiteral("PrintDate"),
             QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)},
            {QStringLiteral("ObjectID"), vObjectID.isNull() ? QString() : vObjectID.toString()}};
        // The localized field-not-found text, followed by a space, is passed as Fill's last
        // argument.
        return PrintFormTemplate::Fill(html, readTable(form, vObjectID), extras,
                                       text("ErrorMessagePrintFormFieldNotFound") +
                                           QLatin1Char(' '));
    });
}

std::unique_ptr<QTextDocument> PrintFormPrinter::Document(const QString& sPrintFormName,
                                                          const Variant& vObjectID) const
{
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(FilledHtml(sPrintFormName, vObjectID));
    return document;
}

void PrintFormPrinter::PrintForm(const QString& sPrintFormName, const Variant& vObjectID,
                                 bool bPreviewBefore)
{
    trap(QStringLiteral("PrintForm::PrintForm::") + sPrintFormName, [&] {
        QPrinter printer(QPrinter::HighResolution);
        std::unique_ptr<QTextDocument> document;
        {
            // The busy pointer covers only building the document, not the time the dialogs stay
            // open.
            MousePointerHelper::Scope pointer;
            document = Document(sPrintFormName, vObjectID);
        }
        printer.setDocName(sPrintFormName);
        if (bPreviewBefore) {
            QPrintPreviewDialog preview(&printer, owner());
            preview.setWindowTitle(text("ReportEditFormPrintAndPreviewActionMenuName"));
            // The preview prints the same document whenever it needs pages redrawn. The reference
            // capture stays valid because exec blocks inside this scope.
            connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                    [&](QPrinter* target) { document->print(target); });
            Dialogs::instance().exec(preview);
            // Printing from the preview is left to the preview dialog's own print action.
            return;
        }
        QPrintDialog dialog(&printer, owner());
        // A cancelled print dialog ends without printing.
        if (Dialogs::instance().exec(dialog) != QDialog::Accepted)
            return;
        document->print(&printer);
    });
}

} // namespace kv
