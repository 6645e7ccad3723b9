#pragma once
// The image list of the Windows kit: equal-width images cut from a strip,
// with an optional mask colour that becomes transparent.

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <vector>

#include "platform/core/value_types.h"

constexpr unsigned ILC_MASK = 0x1;
constexpr unsigned ILC_COLOR4 = 0x4;
constexpr unsigned ILC_COLOR8 = 0x8;
constexpr unsigned ILC_COLOR16 = 0x10;
constexpr unsigned ILC_COLOR24 = 0x18;
constexpr unsigned ILC_COLOR32 = 0x20;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

class CImageList {
public:
    // False for a non-positive size.
    bool Create(int cx, int cy, unsigned flags, int initial, int grow);
    bool IsCreated() const { return cx_ > 0; }
    // Cuts the strip into whole images of the list's width and appends them;
    // with ILC_MASK the mask colour turns transparent. Index of the first
    // image added, or -1.
    int Add(const QImage& strip, COLORREF mask);
    int GetImageCount() const { return int(images_.size()); }
    int GetImageWidth() const { return cx_; }
    int GetImageHeight() const { return cy_; }
    unsigned GetFlags() const { return flags_; }
    const QImage& GetImage(int index) const { return images_.at(size_t(index)); }
    QPixmap GetPixmap(int index) const { return QPixmap::fromImage(GetImage(index)); }
    void DeleteImageList();

private:
    int cx_ = 0;
    int cy_ = 0;
    unsigned flags_ = 0;
    std::vector<QImage> images_;
};
