#pragma once
// libtiff handles for the engine's TIFF and GeoTIFF files: the six GeoTIFF
// tags are known to every handle (one chained tag extender, registered
// before the first open), messages are collected per handle (each text
// once) instead of going to the process-wide handlers, and no single
// allocation libtiff makes for a file may exceed a fixed bound, so a
// damaged header cannot make it ask for gigabytes.

#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct tiff;

class TiffFile {
public:
    // Largest single buffer libtiff may allocate for one strip or tile.
    static constexpr int64_t kMaxSingleAlloc = int64_t{1} << 30;

    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    // mode: "r", "w" or "w8" (BigTIFF). Null when libtiff cannot open the
    // file; its messages then go to *messages when given.
    static std::unique_ptr<TiffFile> Open(const QString& path, const char* mode,
                                          QStringList* messages = nullptr);
    // Reads from a copy of the bytes (never writes).
    static std::unique_ptr<TiffFile> OpenMemory(const QByteArray& bytes, QStringList* messages = nullptr);

    struct tiff* Handle() const { return tif_; }
    bool IsBigTiff() const;
    // Messages of libtiff for this handle, in order, each text once.
    const QStringList& Messages() const { return messages_; }
    void AddMessage(const QString& text);
    // Flushes and closes; 0 when nothing was open or the flush failed.
    int Close();

private:
    TiffFile() = default;
    static std::unique_ptr<TiffFile> OpenWith(const QString& name, const char* mode, QStringList* messages,
                                              const QByteArray* bytes);

    struct tiff* tif_ = nullptr;
    QStringList messages_;
    QByteArray bytes_;
    int64_t pos_ = 0;
    friend struct TiffMemoryIo;
};

// TIFFReadRGBAImageOriented to the top-left orientation under the decode
// budget: a band of rows at a time, so that a decode past the time budget
// stops between bands (false, as for a damaged file).
bool ReadTiffRgbaTopDown(struct tiff* tif, uint32_t width, uint32_t height, uint32_t* raster);

// Makes libtiff know the GeoTIFF tags 33550, 33922, 34264, 34735, 34736 and
// 34737 on every handle opened afterwards (once per process; an extender
// installed before stays chained).
void RegisterGeoTiffTagExtender();
// The same six tags made known on one handle.
void MergeGeoTiffFields(struct tiff* tif);
