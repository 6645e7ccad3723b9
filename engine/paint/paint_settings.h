#pragma once
// The renderer's settings (`SystemEnvMgr` keys and the scale-bar mode),
// read when a painter is constructed. Reading the store costs a file read
// per key, so one snapshot is kept while the settings file is unchanged; a
// changed key still counts at the next paint.

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"

struct PaintSettings {
    int FastPrint = 1;
    int FastPaint = 1;
    int FastPolFill = 1;
    int NoMaskBlt = 0;
    int MaxPolChildFill = 30000;
    int FastChildProc = 0;
    int CompassGamma = 0;
    int SemiCoordConv = 1;
    int NullPenHideArrow = 0;
    int ImageUltraFine = 3;  // the image-quality bits 1 and 2, or 0
    int SymFixWidth = 0;
    double SymWidthFactor = 1.0;
    COLORREF SymColor = 0xFFFFFFFF;
    COLORREF SymColor500 = 0xFFFFFFFF;
    COLORREF SymColor1000 = 0xFFFFFFFF;
    COLORREF SymColor2500 = 0xFFFFFFFF;
    int CheckKill = 1;
    int CheckPeek = 1;
    int LogPointAdj = 0;
    int ArrowFix = 1;  // quick-shape lines stop short under their arrow heads
    int FixPitchAdj = 1;
    int TextOverPrintMode = 0;
    int BkPicOverPrintMode = 0;  // pictures drawn past the drawing area by their margin
    int HMeshTextPX = 35;
    int HMeshTextPY = 20;
    int MaxImageSize = 64;  // MiB, at least 4
    int MaxImageLogPixels = 0;
    int MaxWMSpx = 900;
    int WMTSGdiP = 0;
    COLORREF WvecFontColor = 0x80000000;
    int MultiArcId = 0;
    int DrawPatRect = 1;
    double BkPicResoFactor = 1.0;
    double CCTH = 1.5;
    double SFONT = 0.8;
    double HMARGIN = 0.75;
    double VMARGIN = 0.25;
    double OVMARGIN1 = 0.1;
    double OVMARGIN2 = 0.9;
    double CreditMargin = 0;  // mm between the map notice and the map's edge
    int AANoCut = 0;
    int AACutMode = 0;
    int TEXT_NONANTIALIASED = 0;
    int LineSymbolGDIP = 1;
    int CJBKGP = 0;
    int CJBKDPI = 150;
    int CjBkFixLevel = 0;
    int ScaleBarMode = 0;
    int DefautlTextAlign = 0;
    int HatchMag = 0;
    int lfHeightFloor = 1;
    int PolSymMode = 0;
    int FitSegEx = 0;  // QemRender: symbol pens fitted to every segment

    // Every key from the store as it is now.
    static PaintSettings ReadFromStore();
    // The snapshot, read again when the settings file's path, size or time
    // changed since (or always, for a store that is not a plain file).
    static PaintSettings Current();
    // Drops the snapshot (tests, and writers that keep the file's time).
    static void Forget();
};
