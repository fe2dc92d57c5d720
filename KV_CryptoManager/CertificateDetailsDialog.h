#pragma once

#include "CertificateInfo.h"

#include <QDialog>

class QTableWidget;

namespace kv::crypto {

/// The description of one certificate as a read-only table of keys and values.
class CertificateDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CertificateDetailsDialog(const CertificateDescription& description,
                                      QWidget* parent = nullptr);
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
};

} // namespace kv::crypto
