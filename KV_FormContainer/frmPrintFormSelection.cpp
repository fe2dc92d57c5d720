/*
 * Shows a dialog that lists the print forms of an object's class and records which one the user
 * accepts. The constructor lays out the list with OK and Cancel buttons. LoadValues fills the list
 * from the registered MetaData service, showing each form's caption and keeping its name in the
 * item's user data. accept copies the current item's name into the selected name before the dialog
 * closes. The list stays empty until LoadValues runs.
 */
#include "frmPrintFormSelection.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <IDataObject.h>
#include <MetaData.h>
#include <MetaDataRecords.h>
#include <Twips.h>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace kv {

frmPrintFormSelection::frmPrintFormSelection(QWidget* parent)
    : QDialog(parent)
    , m_lstList(new QListWidget(this))
{
    setObjectName(QStringLiteral("frmPrintFormSelection"));
    setWindowTitle(Common::SystemString(QStringLiteral("FormPrintFormSelectionCaption")));
    m_lstList->setObjectName(QStringLiteral("lstList"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lstList);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating an item goes through accept rather than straight to the base close, so its name
    // is recorded just as OK records it.
    connect(m_lstList, &QListWidget::itemActivated, this, [this] { accept(); });
    // The size is given in twips and converted to pixels on each axis.
    resize(twipsToPixelsX(4680), twipsToPixelsY(3195));
}

frmPrintFormSelection::~frmPrintFormSelection() = default;

void frmPrintFormSelection::LoadValues(const std::shared_ptr<QObject>& m_DataObject)
{
    trap(QStringLiteral("frmPrintFormSelection::LoadValues"), [&] {
        // Both the rows and the last choice are cleared, so a second call neither keeps old forms
        // nor reports an earlier selection.
        m_lstList->clear();
        m_selectedPrintFormName.clear();
        const auto dataObject = std::dynamic_pointer_cast<IDataObject>(m_DataObject);
        const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        // A data object that is not an IDataObject fails the cast, so it raises error 91 just as a
        // missing MetaData service does.
        if (!dataObject || !metaData)
            throw Error(91, QStringLiteral("Object variable or With block variable not set"));
        const auto references =
            metaData->GetClassPrintFormReferences(dataObject->ClassProperties().Name);
        // A class with no print form references leaves the list empty, so OK then yields an empty
        // name.
        if (!references)
            return;
        for (const Variant& value : references->Values()) {
            const TPrintFormReference& reference = value.toRecord<TPrintFormReference>();
            if (!reference.Visible)
                continue;
            auto* item = new QListWidgetItem(reference.Caption, m_lstList);
            // The caption is what the user sees; the form name rides in Qt::UserRole for accept to
            // read back.
            item->setData(Qt::UserRole, reference.PrintFormName);
        }
        // The first form is made current, so pressing OK without clicking picks it.
        if (m_lstList->count() > 0)
            m_lstList->setCurrentRow(0);
    });
}

void frmPrintFormSelection::accept()
{
    // With no current item, for example an empty list, the name stays empty, the same as after
    // Cancel.
    if (QListWidgetItem* item = m_lstList->currentItem())
        m_selectedPrintFormName = item->data(Qt::UserRole).toString();
    QDialog::accept();
}

} // namespace kv
