/*
 * Shows a CertificateDescription as a read-only, two-column table with whole-row selection. Row i
 * takes its key and value from index i of the parallel lists. A Close button rejects the dialog.
 */
#include "CertificateDetailsDialog.h"

#include "Messages.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv::crypto {

CertificateDetailsDialog::CertificateDetailsDialog(const CertificateDescription& description,
                                                   QWidget* parent)
    : QDialog(parent)
    , m_table(new QTableWidget(int(description.keys.size()), 2, this))
{
    setWindowTitle(msg::detailsTitle());
    m_table->setHorizontalHeaderLabels({msg::detailsKeyColumn(), msg::detailsValueColumn()});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < description.keys.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(description.keys.at(row)));
        m_table->setItem(row, 1, new QTableWidgetItem(description.values.at(row)));
    }
    // Columns are first sized to their contents, then the value column stretches over the
    // remaining width.
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(720, 480);
}

} // namespace kv::crypto
