#pragma once

#include <QHeaderView>

namespace kv::detail {

/// The grid's header row: section texts from the model, plus a picture per section (the
/// sort arrows) drawn at the section's picture alignment.
class FlexGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit FlexGridHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace kv::detail
