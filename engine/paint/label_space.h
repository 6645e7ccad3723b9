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

// Boxes by owner, bucketed in 64-pixel cells so that a box is tested only
// against its neighbours. The cells round the boxes added so far lie in one
// flat table (a paint's boxes stay within its device area); a box far
// outside it has its cells in a map beside. Either way each cell keeps its
// boxes in the order they were added, which is the order Near answers in.
class BoxGrid {
public:
    void Add(int owner, const RECT& r);
    // Whether r comes within `pad` pixels of a box other than `skip`'s
    // (pad -1: only a strict overlap counts).
    bool Hits(const RECT& r, int pad, int skip = -1) const;
    // The owners of boxes within `pad` pixels of r.
    std::vector<int> Near(const RECT& r, int pad) const;
    // Appends the boxes other than `skip`'s that lie near `area`, each grown
    // by `pad` (at most 8), once each: for any r inside area, Hits(r, pad,
    // skip) is whether r overlaps one of them, edges included. A caller
    // trying many places in one area tests them against this short list.
    void Collect(const RECT& area, int pad, int skip, std::vector<RECT>& out) const;
    void Remove(int owner, const RECT& r);
    void Clear();

private:
    struct Entry {
        int owner;
        RECT box;
    };
    using Cell = std::vector<Entry>;
    template <class Each>
    static void ForCells(const RECT& r, Each each);
    const Cell* Find(int cx, int cy) const;
    Cell& At(int cx, int cy);
    // Widens the flat table to take in the cells [cx0, cx1] x [cy0, cy1],
    // while it stays within its bound.
    void Cover(int cx0, int cy0, int cx1, int cy1);
    static int64_t Key(int cx, int cy) { return (int64_t(cx) << 32) ^ int64_t(uint32_t(cy)); }

    int x0_ = 0, y0_ = 0, nx_ = 0, ny_ = 0;
    std::vector<Cell> flat_;
    std::unordered_map<int64_t, Cell> outside_;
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
    // The boxes a label inside `area` must keep clear of, grown so that a
    // label is refused where it overlaps one (BoxGrid::Collect).
    void Collect(const RECT& area, std::vector<RECT>& out) const;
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
