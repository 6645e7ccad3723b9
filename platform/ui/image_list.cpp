/*
 * Slices a strip into separate 32-bit images of one fixed size. Create sets that size and empties
 * the list, Add depends on it, and DeleteImageList returns to the uncreated state, where Add
 * answers -1.
 */
#include "platform/ui/image_list.h"

bool CImageList::Create(int cx, int cy, unsigned flags, int initial, int /*grow*/)
{
    if (cx <= 0 || cy <= 0) return false;
    cx_ = cx;
    cy_ = cy;
    flags_ = flags;
    images_.clear();
    if (initial > 0) images_.reserve(size_t(initial));
    return true;
}

int CImageList::Add(const QImage& strip, COLORREF mask)
{
    if (!IsCreated() || strip.isNull() || strip.width() < cx_) return -1;
    const int first = GetImageCount();
    const bool masked = (flags_ & ILC_MASK) && mask != CLR_NONE;
    // COLORREF holds red in its low byte and QRgb holds blue there, so mask 0x0000FF becomes key
    // 0xFFFF0000.
    const QRgb key = qRgb(int(mask & 0xFF), int((mask >> 8) & 0xFF), int((mask >> 16) & 0xFF));
    for (int x = 0; x + cx_ <= strip.width(); x += cx_) {
        QImage image = strip.copy(x, 0, cx_, cy_).convertToFormat(QImage::Format_ARGB32);
        if (masked) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int i = 0; i < image.width(); ++i) {
                    // Alpha is left out of the match; zero makes the pixel fully transparent.
                    if ((line[i] & 0xFFFFFF) == (key & 0xFFFFFF)) line[i] = 0;
                }
            }
        }
        images_.push_back(std::move(image));
    }
    return first;
}

void CImageList::DeleteImageList()
{
    images_.clear();
    cx_ = cy_ = 0;
    flags_ = 0;
}
