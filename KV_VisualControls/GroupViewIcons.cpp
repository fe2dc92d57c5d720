/*
 * Paints the list's pictures at run time. A button icon is a transparent, antialiased 32 by 32
 * pixmap, drawn by the function that the key selects from a fixed table; a key not in the table
 * gives a null icon. The sort arrow is a small filled triangle that points up or down.
 */
#include "GroupViewIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace kv {

namespace {

// Every drawing function works in this 32 by 32 box, so 16,16 is its centre.
constexpr int Size = 32;

QPixmap drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

QPen pen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void refresh(QPainter& p)
{
    p.setPen(pen(QColor(0x1e, 0x6f, 0xc8), 3.5));
    // Angles are in sixteenths of a degree: the arc starts at 60° and runs 270° counter-clockwise
    // to 330°, which leaves the upper right open for the arrowhead.
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 270 * 16);
    QPainterPath head;
    head.moveTo(27, 3);
    head.lineTo(27, 13);
    head.lineTo(17, 11);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x6f, 0xc8));
    p.drawPath(head);
}

void append(QPainter& p)
{
    p.setPen(pen(QColor(0x2e, 0x9e, 0x3e), 5));
    p.drawLine(16, 6, 16, 26);
    p.drawLine(6, 16, 26, 16);
}

void edit(QPainter& p)
{
    // The pencil is drawn upright around the origin, with its body from y -13 to 7 and its tip
    // from 7 to 14. Moving the origin to the centre and turning by 45° tilts it inside the box.
    p.translate(16, 16);
    p.rotate(45);
    p.setPen(pen(QColor(0x5a, 0x3d, 0x1e), 1.5));
    p.setBrush(QColor(0xf2, 0xb1, 0x34));
    p.drawRect(QRectF(-4, -13, 8, 20));
    QPainterPath tip;
    tip.moveTo(-4, 7);
    tip.lineTo(4, 7);
    tip.lineTo(0, 14);
    tip.closeSubpath();
    p.setBrush(QColor(0xf5, 0xde, 0xb3));
    p.drawPath(tip);
}

void view(QPainter& p)
{
    QPainterPath eye;
    eye.moveTo(3, 16);
    eye.quadTo(16, 3, 29, 16);
    eye.quadTo(16, 29, 3, 16);
    p.setPen(pen(QColor(0x33, 0x33, 0x33), 2));
    p.setBrush(Qt::white);
    p.drawPath(eye);
    p.setBrush(QColor(0x1e, 0x6f, 0xc8));
    p.drawEllipse(QPointF(16, 16), 5, 5);
}

void remove(QPainter& p)
{
    p.setPen(pen(QColor(0xcc, 0x22, 0x22), 5));
    p.drawLine(8, 8, 24, 24);
    p.drawLine(24, 8, 8, 24);
}

void filter(QPainter& p)
{
    QPainterPath funnel;
    funnel.moveTo(4, 5);
    funnel.lineTo(28, 5);
    funnel.lineTo(19, 16);
    funnel.lineTo(19, 27);
    funnel.lineTo(13, 23);
    funnel.lineTo(13, 16);
    funnel.closeSubpath();
    p.setPen(pen(QColor(0x44, 0x44, 0x44), 1.5));
    p.setBrush(QColor(0x7f, 0xb2, 0xe5));
    p.drawPath(funnel);
}

void print(QPainter& p)
{
    p.setPen(pen(QColor(0x44, 0x44, 0x44), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.drawLine(12, 23, 20, 23);
    p.drawLine(12, 26, 20, 26);
}

void excel(QPainter& p)
{
    p.setPen(pen(QColor(0x1d, 0x6f, 0x42), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 4, 24, 24));
    // Inset by 0.75, half the frame's pen width, so the band fills up to the inner edge of the
    // frame's stroke (4.75 to 27.25).
    p.fillRect(QRectF(4.75, 4.75, 22.5, 6), QColor(0x1d, 0x6f, 0x42));
    for (int x : {12, 20})
        p.drawLine(x, 11, x, 28);
    for (int y : {17, 22})
        p.drawLine(4, y, 28, y);
}

void mainMenu(QPainter& p)
{
    QPainterPath house;
    house.moveTo(4, 16);
    house.lineTo(16, 4);
    house.lineTo(28, 16);
    house.lineTo(24, 16);
    house.lineTo(24, 28);
    house.lineTo(8, 28);
    house.lineTo(8, 16);
    house.closeSubpath();
    p.setPen(pen(QColor(0x44, 0x44, 0x44), 1.5));
    p.setBrush(QColor(0xe8, 0xa8, 0x4c));
    p.drawPath(house);
    p.setBrush(QColor(0x6b, 0x3e, 0x1a));
    p.drawRect(QRectF(14, 20, 5, 8));
}

void textBadge(QPainter& p, const QString& text, const QColor& color)
{
    p.setPen(pen(color, 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2, 6, 28, 20), 3, 3);
    QFont font = p.font();
    font.setBold(true);
    // A fixed pixel size, so the badge text does not follow the size of the painter's default
    // font.
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(QRectF(2, 6, 28, 20), Qt::AlignCenter, text);
}

} // namespace

QIcon GroupViewIcons::buttonIcon(const QString& key)
{
    // Built once, on the first call. The text badges are lambdas because each passes its own text
    // and colour to textBadge.
    static const QHash<QString, std::function<void(QPainter&)>> painters{
        {QStringLiteral("Refresh"), refresh},
        {QStringLiteral("Append"), append},
        {QStringLiteral("Edit"), edit},
        {QStringLiteral("View"), view},
        {QStringLiteral("Delete"), remove},
        {QStringLiteral("Filter"), filter},
        {QStringLiteral("Print"), print},
        {QStringLiteral("Excel"), excel},
        {QStringLiteral("MainMenu"), mainMenu},
        {QStringLiteral("ShowSQLQuery"),
         [](QPainter& p) { textBadge(p, QStringLiteral("SQL"), QColor(0x8a, 0x2b, 0xa0)); }},
        {QStringLiteral("ShowXML"),
         [](QPainter& p) { textBadge(p, QStringLiteral("XML"), QColor(0xb0, 0x5a, 0x00)); }},
    };
    // An unknown key yields an empty std::function, which tests false.
    const auto painter = painters.value(key);
    return painter ? QIcon(drawn(painter)) : QIcon();
}

QPixmap GroupViewIcons::sortArrow(bool ascending)
{
    QPixmap pixmap(20, 20);
    // At ratio 2, painting uses logical coordinates of 10 by 10, and the triangle's points below
    // stay inside them. The pixmap keeps 20 device pixels so the arrow stays sharp on high-density
    // screens.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    QPainterPath arrow;
    if (ascending) {
        arrow.moveTo(5, 2);
        arrow.lineTo(9, 8);
        arrow.lineTo(1, 8);
    } else {
        arrow.moveTo(1, 2);
        arrow.lineTo(9, 2);
        arrow.lineTo(5, 8);
    }
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pixmap;
}

} // namespace kv
