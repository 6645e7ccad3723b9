#pragma once
// The output device of a print setting: a printer, kept as the device-mode
// and device-names blocks exactly as they were stored (so that a project
// saved here and opened where they mean something gets them back byte for
// byte), or the built-in bitmap printer that renders the page into an image.
// The block form of this settings block is its XML text.
//
// Blocks are byte arrays; an empty one is no block. The stored forms are
// the wide records: DEVMODEW (220 bytes, then dmDriverExtra bytes of driver
// data) and DEVNAMES (four 16-bit offsets counted in characters, then the
// driver, device and output names). ANSI forms found in older files are
// converted through code page 932. Driver data can only be kept here: no
// printer interface on this system reads it.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"

class ZuXmlElement;
class ZuXmlWriter;
struct ZuPrinterSetup;

namespace DevModeLayout {
constexpr int kWideSize = 220;
constexpr int kAnsiSize = 156;
constexpr int kWideSizeAt = 68;  // dmSize of the wide record
constexpr int kAnsiSizeAt = 36;  // dmSize of the ANSI record
constexpr int kDevNamesHeader = 8;
// Device names longer than this (characters) are cut when converted.
constexpr int kMaxDevName = 1024;
}  // namespace DevModeLayout

// The fields of a device mode that mean something on this system; the
// rest of the record (and the driver data) is kept as it was.
struct PrinterDeviceFields {
    QString deviceName;
    int32_t fields = 0;       // dmFields: which of the values below are set
    int16_t orientation = 0;  // 1 portrait, 2 landscape
    int16_t paperSize = 0;    // DMPAPER_ number
    int16_t paperLength = 0;  // tenths of a millimetre
    int16_t paperWidth = 0;
    int16_t copies = 0;
    int16_t printQuality = 0;  // dpi, or a negative DMRES_ code
    int16_t color = 0;         // 1 monochrome, 2 colour
    int16_t duplex = 0;        // 1 simplex, 2 vertical, 3 horizontal
    QString formName;
};

// dmFields bits of the values above.
namespace DevModeFields {
constexpr int32_t kOrientation = 0x1;
constexpr int32_t kPaperSize = 0x2;
constexpr int32_t kPaperLength = 0x4;
constexpr int32_t kPaperWidth = 0x8;
constexpr int32_t kCopies = 0x100;
constexpr int32_t kPrintQuality = 0x400;
constexpr int32_t kColor = 0x800;
constexpr int32_t kDuplex = 0x1000;
constexpr int32_t kFormName = 0x10000;
}  // namespace DevModeFields

// A wide device mode from a stored block of either form: a DEVMODEW (wide
// dmSize 220) copied with its driver data, a DEVMODEA (ANSI dmSize 156)
// converted; empty for anything else, and for a block shorter than its
// record and driver data say.
QByteArray NewDevModeCopy(const QByteArray& bytes);
// The wide record of an ANSI one (220 + dmDriverExtra bytes); empty when
// the bytes do not hold the record and its driver data.
QByteArray NewDevModeFromA(const QByteArray& devModeA);
// Fills `devModeW` (220 + dmDriverExtra bytes, zeroed) from a whole ANSI record.
void DevModeAToW(const uint8_t* devModeA, uint8_t* devModeW);
// A wide DEVNAMES from an ANSI one of `size` bytes; empty when the header
// does not fit or a name offset lies outside the bytes.
QByteArray DevNamesAToW(const uint8_t* devNamesA, int64_t size);
// Wide: a copy of the bytes (empty when a name offset lies outside them);
// ANSI: DevNamesAToW.
QByteArray NewDevNamesCopy(const QByteArray& bytes, bool wide);

// The three names of a wide DEVNAMES (empty texts for an unusable block).
struct DevNamesText {
    QString driver;
    QString device;
    QString output;
};
DevNamesText ReadDevNames(const QByteArray& devNamesW);
// A wide DEVNAMES of three names, default flag clear.
QByteArray MakeDevNames(const DevNamesText& names);

class PrinterInfo : public QemBlockData {
public:
    PrinterInfo() = default;

    // Every field, the form name included (so a copy keeps the paper
    // form); blocks that differ are copied. Copying onto itself does nothing.
    void CopyFrom(const PrinterInfo& other);
    bool HasDevHandles() const { return !devMode_.isEmpty() && !devNames_.isEmpty(); }

    const QByteArray& GetDevMode() const { return devMode_; }
    const QByteArray& GetDevNames() const { return devNames_; }
    // The bytes as the wide record (NewDevModeCopy); empty clears.
    void SetDevMode(const QByteArray& bytes) { devMode_ = NewDevModeCopy(bytes); }
    void SetDevNames(const QByteArray& bytes) { devNames_ = NewDevNamesCopy(bytes, true); }
    // ANSI records of `size` bytes (older print layouts); a null pointer
    // or a size of 0 clears.
    void SetDevModeA(const uint8_t* devModeA, int64_t size);
    void SetDevNamesA(const uint8_t* devNamesA, int64_t size);

    // The meaningful fields of the device mode; false without one.
    bool GetDeviceFields(PrinterDeviceFields& out) const;
    // Writes the fields into the device mode (a new 220-byte record when
    // there is none), keeping every other byte and the driver data; the
    // device names follow the device name.
    void SetDeviceFields(const PrinterDeviceFields& fields);

    // The program's printer set-up (printer name and page layout) from the
    // device mode: false without one. A paper number without a page size
    // of its own gives the record's paper length and width.
    bool ToPrinterSetup(ZuPrinterSetup& out) const;
    // The set-up into the device mode (SetDeviceFields), its page size as
    // the paper number it has, else as a paper length and width.
    void FromPrinterSetup(const ZuPrinterSetup& setup);

    // The XML document (UTF-8) as the block.
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    int ReadXml(const ZuXmlElement* element);
    int WriteXml(ZuXmlWriter* writer, int level) const;

    int32_t Type = 0;  // 0 none, 1 a printer by its blocks, 2 the bitmap printer
    int32_t BitmapPrinterDPI = 0;
    int32_t BitmapPrinterSizeX = 0;
    int32_t BitmapPrinterSizeY = 0;
    int32_t BitmapPrinter32 = 0;
    QString FormName;
    double dx = 0;
    double dy = 0;
    int32_t Default = 0;

private:
    QByteArray devMode_;
    QByteArray devNames_;
};
