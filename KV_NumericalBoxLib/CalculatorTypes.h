#pragma once

#include <QtGlobal>

namespace kv {

/// How values are rounded at the calculator's number of decimals. Values outside the
/// enumeration are accepted and round like None, except where noted.
enum class tag_EnmRoundPattern : qint32 { RoundUp = 0, Truncate = 1, RoundNormal = 2, None = 3 };

/// Border drawn around the calculator.
enum class tag_EnmCalcBorder : qint32 {
    bsCNone = 0,
    bsCBump = 1,
    bsCEtched = 2,
    bsCRaised = 3,
    bsCSunken = 4
};

/// clcStandart: raised buttons with gaps, pressed on mouse down; clcPopUp: flat cells that
/// light up under the pointer.
enum class tag_EnmCalcStyle : qint32 { clcStandart = 0, clcPopUp = 1 };

/// Key codes of the keypad: row * 5 + column, row 0 at the bottom.
namespace CalcKey {
constexpr int Zero = 0;
constexpr int ChangeSign = 1;
constexpr int Point = 2;
constexpr int Add = 3;
constexpr int Equals = 4;
constexpr int Subtract = 8;
constexpr int Ok = 9;
constexpr int Multiply = 13;
constexpr int ClearEntry = 14;
constexpr int Divide = 18;
constexpr int ClearAll = 19;
constexpr int Cancel = 20;
constexpr int NoKey = 100;
constexpr int ButtonCount = 20;
} // namespace CalcKey

} // namespace kv
