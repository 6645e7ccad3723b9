#pragma once
// The push-apart resolver of deferred labels: boxes that overlap are pushed
// off each other, one box against its nearest overlapping neighbour in the
// list sorted by top, until a pass moves nothing. Pinned boxes push but
// never move.

#include <set>
#include <vector>

#include "util/core/zu_types.h"

struct PushBox {
    FRect box;
    int movable = 1;
    int index = 0;  // the item's position in the deferred list
};

// How [c0, c1] lies against [a0, a1]: 0 apart (touching counts as apart);
// 1 only c0 inside (it runs on past a1); 2 only c1 inside (it starts before
// a0); 3 one inside the other, equal intervals included.
int IntervalRelation(double a0, double a1, double c0, double c1);
// Inclusive overlap of [a0, a1] and [b0, b1]: b starts or ends inside a, or
// contains it.
int RangesOverlap(int a0, int a1, int b0, int b1);

class PushBoxList {
public:
    void Add(const FRect& box, int index, int movable);
    void SortByTop();
    // At most maxIterations passes; the passes that pushed something.
    // `settled` holds, on return, the positions (in the list as sorted) of
    // the movable boxes that overlap nothing; a settled box is not pushed
    // by the next call.
    int Resolve(int maxIterations, std::set<int>& settled);
    // 0, or the x relation plus 16 x the y relation of box against other.
    static int Relation(const PushBox& other, const PushBox& box);
    // Moves box off other by the shorter way the relation allows.
    static void Push(PushBox& box, const PushBox& other, int relation);

    int Size() const { return int(boxes_.size()); }
    const PushBox& operator[](int i) const { return boxes_[size_t(i)]; }
    const std::vector<PushBox>& Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }

private:
    int FindRelated(int p, const std::vector<double>& prefixBottom, int& relation) const;
    std::vector<PushBox> boxes_;
};
