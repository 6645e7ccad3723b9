#pragma once
// Everything one print of the map view needs: the output device, the print
// scale and the map area's size on paper, its place on the page, direct,
// banded or image output, the frame (a frame layout or a frame template),
// the footer and the page image's size. An 804-byte header followed by
// sections, and an XML form.

#include <cstdint>

#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/print/print_frame.h"
#include "engine/print/printer_info.h"
#include "util/core/zu_types.h"

class QemBaseParser;
class ZuXmlElement;
class ZuXmlWriter;

class WinPrintInfo : public QemBlockData {
public:
    static constexpr int32_t kSize = 804;
    // The frame modes of FrameMode: none, a frame template; anything else
    // the frame layout.
    static constexpr int32_t kNoFrame = 0;
    static constexpr int32_t kFrameTemplate = 4;

    WinPrintInfo() = default;
    void CopyFrom(const WinPrintInfo& other);
    // The printer's Type and BitmapPrinter agree: the bitmap printer wins,
    // else a printer with both blocks is a printer.
    void SyncPrinterType();
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    int ReadXml(QemBaseParser* parser, const ZuXmlElement* element);
    int WriteXml(ZuXmlWriter* writer, int level) const;

    PrinterInfo Printer;
    double ScaleDenomi = 2500;
    double SizeX = 800;
    double SizeY = 600;
    int32_t CenterMode = 1;  // of PrintInfo: the map area's place on the page
    int32_t StrictClip = 0;
    int32_t ImageOut = 0;
    int32_t ImageMode = 0;
    int32_t FileOut = 0;
    int32_t BitmapPrinter = 0;
    QString PathName;  // "@Clipboard@" for the clipboard
    int32_t ReadyView = 0;
    ZuRotRect PrintViewRect;
    int32_t MenuCenterMode = 0;
    int32_t NextMenu = 0;
    ZuRotRect LocalRect;
    int32_t LockScale = 0;
    int32_t LockSize = 0;
    int32_t PrinterSizeX = 0;
    int32_t PrinterSizeY = 0;
    int32_t PrinterReso = 0;
    double DataPrintSizeX = 0;
    double DataPrintSizeY = 0;
    int32_t FrameMode = 0;
    PrintFrameInfo Frame;
    QString FileName;
    QString TempMgrFileName;
    QString TempDbFileName;
    int32_t TempDbRec = 0;
    int32_t OverPrint = 0;
    float ArcOverPrintLen = 0;
    float PolOverPrintLen = 0;
    float SymOverPrintLen = 0;
    float TextOverPrintLen = 0;
    float BkPicOverPrintLen = 0;
    int32_t FooterTitle = 0;
    int32_t FooterDate = 0;
    int32_t FooterTime = 0;
    int32_t FooterScale = 0;
    int32_t FooterComment = 0;
    int32_t Conditional = 0;
    double pt = 9.0;
    QString sz;
    int32_t FtScaleBar = 0;
    int32_t FtCompassBar = 0;
    int32_t WorldFile = 0;
};
