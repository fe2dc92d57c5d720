#pragma once

#include <QString>
#include <QtGlobal>

namespace kv {

/// A font as the calculator stores it: the fields of a standard OLE font.
struct StoredFont
{
    QString name = QStringLiteral("MS Sans Serif");
    /// Size in ten-thousandths of a point.
    quint32 size = 80000;
    qint16 weight = 400;
    qint16 charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    bool operator==(const StoredFont&) const = default;
};

/// The calculator's stored properties, defaults being those of a fresh control.
struct CalculatorProperties
{
    /// Extent in HIMETRIC (170 by 116 pixels at 96 pixels per inch).
    qint32 cx = 4498;
    qint32 cy = 3069;
    bool setExt = true;
    double value = 0;
    qint32 borderStyle = 0;
    qint32 calculatorStyle = 1;
    qint16 decimals = 2;
    qint32 roundPattern = 3;
    bool moveable = false;
    StoredFont font;
    StoredFont fontButtons = boldDefault();
    /// OLE colours: system button text and button face.
    quint32 fontBtnColor = 0x80000012;
    quint32 backBtnColor = 0x8000000F;

    bool operator==(const CalculatorProperties&) const = default;

private:
    static StoredFont boldDefault()
    {
        StoredFont font;
        font.weight = 700;
        return font;
    }
};

} // namespace kv
