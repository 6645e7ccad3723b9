#pragma once
// What one paint has put on the device that a label must keep clear of: the
// boxes of the labels and point symbols it drew. The chart's deferred labels
// settle against it, and the application's own texts (marks, bearings,
// routes) take the first free place round their anchor in it, so that one
// set of boxes keeps every label of the paint apart. What was drawn and what
// was left out for want of room stays readable until the next paint begins.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QtCore/QString>

#include "platform/core/value_types.h"

// Boxes by owner, bucketed so that a box is tested only against its
// neighbours.
class BoxGrid {
public:
    void Add(int owner, const RECT& r);
    // Whether r comes within `pad` pixels of a box other than `skip`'s
    // (pad -1: only a strict overlap counts).
    bool Hits(const RECT& r, int pad, int skip = -1) const;
    // The owners of boxes within `pad` pixels of r.
    std::vector<int> Near(const RECT& r, int pad) const;
    void Remove(int owner, const RECT& r);
    void Clear() { cells_.clear(); }

private:
    template <class Each>
    static void ForCells(const RECT& r, Each each);
    std::unordered_map<int64_t, std::vector<std::pair<int, RECT>>> cells_;
};

class LabelSpace {
public:
    enum class Kind : uint8_t { kSymbol, kLabel };
    struct Drawn {
        RECT box{};
        Kind kind = Kind::kLabel;
        QString text;
    };
    // Pixels kept between two labels (their halos). A label may touch a
    // symbol's box but not overlap it.
    static constexpr int kLabelPad = 2;

    void AddSymbol(const RECT& box);
    void AddLabel(const RECT& box, const QString& text);
    void NoteLeftOut(const QString& text) { leftOut_.push_back(text); }
    // Whether a label at r would come near a drawn label or over a symbol.
    bool Hits(const RECT& r) const;
    // The first of `places` that is free and inside `clip` (when given).
    bool FirstFree(const std::vector<RECT>& places, const RECT* clip, RECT& out) const;
    // The places of a box of `size` round `object` (a symbol's box or a
    // point): right, upper right, lower right, left, upper left, lower left,
    // above and below, `gap` pixels off, then in rings a line further out.
    static std::vector<RECT> PlacesAround(const RECT& object, int width, int height, int gap);

    const std::vector<Drawn>& GetDrawn() const { return drawn_; }
    const std::vector<QString>& GetLeftOut() const { return leftOut_; }
    bool IsEmpty() const { return drawn_.empty() && leftOut_.empty(); }
    // Every box moved by (dx, dy): the picture they lie on was shifted.
    void Shift(int dx, int dy);
    // The drawn boxes of another paint of the same device area joined in.
    void Merge(const LabelSpace& other);
    void Clear();

private:
    void Index(int i);
    std::vector<Drawn> drawn_;
    std::vector<QString> leftOut_;
    BoxGrid labels_;
    BoxGrid symbols_;
};
