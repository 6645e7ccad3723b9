#pragma once
// Windows metafiles (".wmf") turned into the enhanced metafile that the
// metafile pictures store: the records are translated one by one into
// their EMF counterparts (16-bit points into the 16-bit point records,
// object slots into handle numbers), under an EMF header whose frame is
// the picture's logical box in pixels of a 96 dpi reference device.
//
// The box: the placeable header's bounding box when the file has one, else
// the window the metafile sets, else the bounds of what it draws. When the
// metafile sets a window, its viewport is set to the same extent, so one
// logical unit is one reference pixel.
//
// A record the translator does not know fails the whole translation with
// kWmfUnknownRecord (the file is never shown half drawn); damaged sizes
// and counts fail with kWmfDamaged.

#include <cstdint>

#include <QtCore/QByteArray>

enum WmfTranslateCode : int {
    kWmfOk = 0,
    kWmfNotWmf = 1,         // no metafile header
    kWmfDamaged = 2,        // a record size or count outside the file
    kWmfUnknownRecord = 3,  // a record the translator lacks
    kWmfEmpty = 4,          // nothing but the header
};

// The placeable header's key (the file's first four bytes, little-endian).
constexpr uint32_t kWmfPlaceableKey = 0x9AC6CDD7;

// The EMF bytes of a Windows metafile's bytes (the placeable header, when
// present, is read for its box and skipped). Empty on failure, with the
// reason in `code` and, for an unknown record, its function number in
// `function`.
QByteArray TranslateWmfToEmf(const QByteArray& wmf, int* code = nullptr, uint16_t* function = nullptr);
