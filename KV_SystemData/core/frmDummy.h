#pragma once

#include <QWidget>

namespace kv {

/// An invisible window placed inside the background at the end of every start-up.
class frmDummy : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key WRITE setKey)

public:
    /// Loads as a child of background, zero wide and left of its visible part.
    explicit frmDummy(QWidget& background);
    ~frmDummy() override;

    /// "#########" while no key was given.
    QString Key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }

private:
    QString m_key = QStringLiteral("#########");
};

} // namespace kv
