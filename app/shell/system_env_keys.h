/*
 * Holds the one table from which the accessors of SystemEnvMgr are declared and defined. An
 * including file passes a macro as X, which is expanded once per row; the type column is pasted
 * onto macro prefixes to pick the C++ type and the read or write helper, and the access column
 * decides whether a setter comes out. The row name is also the stored key, so renaming a row
 * leaves values saved under the old name unread and the default applies again.
 */
#pragma once
// The keys of section "SystemEnvMgr": X(name, type, default, access).
// Types: Int, Double, String, Color, and IntDouble (written as an int, read
// back through the double reader and truncated). Access R: read accessor
// only (BCGCanFloatMask's writer is written by hand); RW: read and write
// accessors.

#include <QtCore/QString>

#include "platform/core/value_types.h"

// The suffix must match the spelling in the type column. A new type also needs a KIV_ENV_READ_
// macro where the accessors are defined, and a KIV_ENV_WRITE_ one as soon as an RW row uses it.
#define KIV_ENV_TYPE_Int int
// Callers see a plain int; stored text such as 2.9 comes back as 2.
#define KIV_ENV_TYPE_IntDouble int
#define KIV_ENV_TYPE_Double double
#define KIV_ENV_TYPE_String QString
// Red is the low byte, so the default 0xFF0000 is pure blue. The rows of this type are all R and
// no write macro exists for it.
#define KIV_ENV_TYPE_Color COLORREF

// clang-format off
#define KIV_SYSTEM_ENV_KEYS(X) \
    X(MenuAnimation, Int, 1, R) \
    X(MenuAnimationStep, Int, 5, R) \
    X(MenuShadow, Int, 0, RW) \
    X(MenuAlpha, Int, 0, R) \
    X(DlgButtonStyle, Int, 6, R) \
    X(DisplaySize, Double, 17, R) \
    X(FixLogPixels, Int, 1, R) \
    X(CompassGamma, Int, 0, R) \
    X(MaxBandMB, Int, 0, R) \
    X(ScrollStepLine, Double, 0.1, R) \
    X(ScrollStepPage, Double, 0.25, R) \
    X(ScrollAreaRate, Double, 2, R) \
    X(ThinRectHair, Int, 0, R) \
    X(DragTime, Int, 500, R) \
    X(HoverTime, Int, 0, R) \
    X(ZoomStep, Double, 2, R) \
    X(BCGCanFloatMask, Int, 0, R) \
    X(AutoHideDelay, Int, 400, R) \
    X(AutoHideMode, Int, 1, R) \
    X(SmartDockingColor, Color, 0xFF0000, R) \
    X(DockBarMinWidth, Int, 128, R) \
    X(DockBarMinHeight, Int, 16, R) \
    X(CompressZlib, Int, 1, R) \
    X(LeadingScroll, Int, 1, R) \
    X(LeadingScrollScaleFlag, Int, 1, R) \
    X(LeadingScrollScale, Double, 5000, R) \
    X(LeadingScrollM1, Double, 0.04, R) \
    X(LeadingScrollM2, Double, 0.4, R) \
    X(LeadingScrollStep, Int, 5, R) \
    X(WaitCursorOnPaint, Int, 0, RW) \
    X(MouseWheelFunc, Int, 1, RW) \
    X(MouseWheelDir, Int, 0, RW) \
    X(ScreenShotFunc, Int, 0, RW) \
    X(ScreenShotFuncAuto, Int, 0, RW) \
    X(ScreenShotFuncKey, Int, 0, RW) \
    X(ScreenShotFuncAutoInterval, Int, 1, RW) \
    X(ScreenShotFolder, String, QString(), RW) \
    X(ScaleDisp, Int, 1, RW) \
    X(SafeDepthCode, Int, 1, RW) \
    X(FontSize, Int, 1, RW) \
    X(FontSize2, Int, 1, RW) \
    X(CurPosMode, Int, 1, RW) \
    X(DebugLog, Int, 1, RW) \
    X(DebugLogFolder, String, QString(), RW) \
    X(GpsLog, Int, 1, RW) \
    X(GpsLogFolder, String, QString(), RW) \
    X(ArrivalRadial, Double, 0.2, RW) \
    X(ArrivalRadialDisp, Int, 1, RW) \
    X(CourseWidth, Double, 0.1, RW) \
    X(CourseWidthDisp, Int, 1, RW) \
    X(WPDelay, Int, 10, RW) \
    X(ArrivalScaleDenomi, Double, 5000, RW) \
    X(ArrivalScaleDenomiEnable, Int, 1, RW) \
    X(StdSpeed, Double, 15, RW) \
    X(VectorLineDisp, Int, 1, RW) \
    X(VectorLineMin, Double, 5, RW) \
    X(VectorLineTickDisp, IntDouble, 1, RW) \
    X(VectorLineTickMin, Double, 1, RW) \
    X(SenseAreaDisp, Int, 1, RW) \
    X(SenseAreaMode, Int, 1, RW) \
    X(SenseAreaCircle, Double, 1, RW) \
    X(SenseAreaRadial, Double, 5, RW) \
    X(SenseAreaWidthDeg, Double, 70, RW) \
    X(SenseWarnBeep, Int, 4, RW) \
    X(SenseWarnSpeak, Int, 2, R) \
    X(EBLColor, Color, 0x800000, R)
// clang-format on
