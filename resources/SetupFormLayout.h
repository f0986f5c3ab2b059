#pragma once
// The setup window as designed: the window and its seven controls, every size for 96 dpi.

#include "forms/Layout.h"
#include "resources/ResourceIds.h"

#include <windows.h>

inline constexpr TFormLayout SetupFormLayout{
    .Name = "TemoHandSetup",
    .ClassName = "TTemoHandSetup",
    .Caption = "テモの手",
    .Left = 345,
    .Top = 413,
    .ClientWidth = 285,
    .ClientHeight = 130,
    .BorderWidth = 4,
    .Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    .Font = {"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
    .IconId = IDI_TEMOHAND,
};

// In creation order. The pickers' height is that of their lists less 2 once they exist.
inline constexpr TControlLayout SetupControls[] = {
    // kind                   name              left  top  width  height  caption                       tab order
    {TControlKind::Label,    "Label1",          0,    0,   97,    25,     "テモまっしぐら(&H):",         NoTabStop},
    {TControlKind::Label,    "Label2",          0,    72,  97,    25,     "セットアップ画面(&S):",       NoTabStop},
    {TControlKind::OkButton, "OKButton",        207,  104, 75,    25,     "OK",                         0, akRight | akBottom},
    {TControlKind::KeyCode,  "HideKey",         96,   0,   185,   23,     "",                           1},
    {TControlKind::CheckBox, "AutoStartCheck",  0,    32,  281,   17,     "テモタンを自動起動(&A)",      2},
    {TControlKind::KeyCode,  "SetupKey",        100,  72,  181,   23,     "",                           3},
    {TControlKind::CheckBox, "ShowStartCheck",  0,    50,  281,   17,     "テモの手の起動を隠す(&H)",    4},
};
