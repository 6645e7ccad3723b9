#pragma once
// The nine shape kinds of the editable-shape overlay: polylines (plain or
// with end arrows), polygons, splines, circles by centre and a point,
// circles, arcs and fans through three points, ellipses and elliptic arcs.
// Each keeps its defining points and the geometry derived from them
// (centre, radius, sampled curve, bounding rectangle) with a valid mark
// (bit 0 of `state`); GetBounds computes it when the mark is clear.

#include <array>
#include <memory>

#include "engine/overlay/eshape_elm.h"

// Copy and Clone of a kind by its own copy constructor.
template <class Self, class Base>
class EShapeKind : public Base {
public:
    using Base::Base;
    std::unique_ptr<QemEShapeElm> Copy() const override
    {
        return std::unique_ptr<QemEShapeElm>(new Self(static_cast<const Self&>(*this)));
    }
    std::unique_ptr<QemEShapeElm> Clone() const override
    {
        std::unique_ptr<QemEShapeElm> c = Copy();
        c->NewUid(0);
        c->NewTime(0);
        return c;
    }
};

// What the shape kinds share: the packs, the derived rectangle and the
// valid mark, the binary and XML forms.
class QemEShapeShape : public QemEShapeElm {
public:
    QemEShapeShape(int32_t type, bool forReading, bool validAtStart);

    LinePack linepack;
    FillPack fillpack;  // kept by every kind, stored by those with an inside
    FRect bounds;
    int32_t state = 0;  // bit 0: the derived geometry is valid

    bool IsValid() const { return (state & 1) != 0; }
    int GetBounds(FRect* out) override;
    bool Recompute() override;
    bool Write(CFile* file) const override;
    bool Read(CFile* file) override;
    bool WriteXml(ZuXmlWriter& writer, int indent) const override;
    bool ReadXml(const ZuXmlElement* element) override;
    int HitTest(EShapePickContext& pick) override;

    // The defining points, in their order.
    virtual _FPOINT* DefiningPoints(int* count) = 0;
    const _FPOINT* DefiningPoints(int* count) const
    {
        return const_cast<QemEShapeShape*>(this)->DefiningPoints(count);
    }
    // The outline the hit test follows; false without one.
    virtual bool Outline(ZuArray<_FPOINT>& out);

protected:
    QemEShapeShape(const QemEShapeShape&) = default;
    virtual bool HasFill() const { return true; }
    // The point list of kinds with one of any length; null for kinds with a
    // fixed number of points.
    virtual ZuArray<_FPOINT>* PointList() { return nullptr; }
    bool HasPointList() const { return const_cast<QemEShapeShape*>(this)->PointList() != nullptr; }
    virtual int MinPoints() const = 0;
    // Computes the derived geometry; false when there is none.
    virtual bool Compute() = 0;
    // GetBounds without a rectangle answers 2 without computing.
    virtual bool BoundsWithoutCompute() const { return true; }
    virtual void WriteExtraXml(ZuXmlWriter&, int) const {}
    virtual void ReadExtraXml(const ZuXmlElement*) {}
    virtual void WriteExtraBinary(EShapeOut&) const {}
    virtual void ReadExtraBinary(EShapeIn&) {}
    // Kinds with a fixed count take the first points of a list read.
    virtual void TakePoints(const ZuArray<_FPOINT>&) {}
    // Parts of the hit test a kind adds to the common steps.
    virtual bool InsideHit(EShapePickContext& pick);
    virtual bool VertexFirst() const { return false; }
    // How many of the defining points the vertex test takes.
    virtual int VertexCount(int n) const { return n; }
    virtual bool OutlineForInside() const { return false; }
    virtual int CircleTest(EShapePickContext&) { return -1; }
};

// Polylines (Type 1) and polylines with end arrows (Type 13).
class QemEShapeElmLine : public EShapeKind<QemEShapeElmLine, QemEShapeShape> {
public:
    explicit QemEShapeElmLine(bool arrows = false, bool forReading = false);
    ZuArray<_FPOINT> points;
    QString XmlTag() const override { return QStringLiteral("Polyline"); }
    _FPOINT* DefiningPoints(int* count) override;

protected:
    bool HasFill() const override { return false; }
    ZuArray<_FPOINT>* PointList() override { return &points; }
    int MinPoints() const override { return 2; }
    bool Compute() override;
    bool BoundsWithoutCompute() const override { return false; }
    bool InsideHit(EShapePickContext& pick) override;
};

class QemEShapeElmArea : public EShapeKind<QemEShapeElmArea, QemEShapeShape> {
public:
    explicit QemEShapeElmArea(bool forReading = false);
    ZuArray<_FPOINT> points;
    QString XmlTag() const override { return QStringLiteral("Polygon"); }
    _FPOINT* DefiningPoints(int* count) override;

protected:
    ZuArray<_FPOINT>* PointList() override { return &points; }
    int MinPoints() const override { return 2; }
    bool Compute() override;
    bool BoundsWithoutCompute() const override { return false; }
    bool InsideHit(EShapePickContext& pick) override;
};

class QemEShapeSpline : public EShapeKind<QemEShapeSpline, QemEShapeShape> {
public:
    static constexpr int32_t kClosed = 0x8000;
    explicit QemEShapeSpline(bool forReading = false);
    ZuArray<_FPOINT> points;
    int32_t options = 0;  // bits 0-3 curve type, bit 15 closed

    bool IsClosed() const { return (options & kClosed) != 0; }
    // The sampled curve; false when there is none.
    bool BuildCurve(ZuArray<_FPOINT>& out) const;
    // The B-spline's parameter step for n control points.
    static double BSplineStep(int n);
    QString XmlTag() const override { return QStringLiteral("Spline"); }
    _FPOINT* DefiningPoints(int* count) override;
    bool Outline(ZuArray<_FPOINT>& out) override { return BuildCurve(out); }

protected:
    ZuArray<_FPOINT>* PointList() override { return &points; }
    int MinPoints() const override { return 4; }
    bool Compute() override;
    bool BoundsWithoutCompute() const override { return false; }
    void WriteExtraXml(ZuXmlWriter& writer, int indent) const override;
    void ReadExtraXml(const ZuXmlElement* element) override;
    void WriteExtraBinary(EShapeOut& out) const override { out.I32(options); }
    void ReadExtraBinary(EShapeIn& in) override { options = in.I32(); }
    bool InsideHit(EShapePickContext& pick) override;
};

// Kinds with a fixed number of defining points.
template <class Self, int N>
class EShapeFixed : public EShapeKind<Self, QemEShapeShape> {
public:
    EShapeFixed(int32_t type, bool forReading) : EShapeKind<Self, QemEShapeShape>(type, forReading, false) {}
    std::array<_FPOINT, N> p{};
    _FPOINT* DefiningPoints(int* count) override
    {
        *count = N;
        return p.data();
    }

protected:
    int MinPoints() const override { return N; }
    void TakePoints(const ZuArray<_FPOINT>& list) override
    {
        for (int i = 0; i < N; ++i) p[size_t(i)] = list[i];
    }
};

class QemEShapeCirCR : public EShapeFixed<QemEShapeCirCR, 2> {
public:
    explicit QemEShapeCirCR(bool forReading = false) : EShapeFixed(kEShapeCirCR, forReading) {}
    double radius = 0;
    QString XmlTag() const override { return QStringLiteral("CirCR"); }

protected:
    bool Compute() override;
    bool InsideHit(EShapePickContext& pick) override;
    int CircleTest(EShapePickContext& pick) override;
    int VertexCount(int) const override { return 1; }  // the centre
};

class QemEShapeCirP3 : public EShapeFixed<QemEShapeCirP3, 3> {
public:
    explicit QemEShapeCirP3(bool forReading = false) : EShapeFixed(kEShapeCirP3, forReading) {}
    _FPOINT centre;
    double radius = 0;
    QString XmlTag() const override { return QStringLiteral("CirP3"); }

protected:
    bool Compute() override;
    bool InsideHit(EShapePickContext& pick) override;
    int CircleTest(EShapePickContext& pick) override;
};

class QemEShapeArcP3 : public EShapeFixed<QemEShapeArcP3, 3> {
public:
    static constexpr int kBoundSteps = 32;
    static constexpr int kHitSteps = 64;
    explicit QemEShapeArcP3(bool forReading = false) : EShapeFixed(kEShapeArcP3, forReading) {}
    _FPOINT centre;
    double radius = 0;
    QString XmlTag() const override { return QStringLiteral("ArcP3"); }
    bool Outline(ZuArray<_FPOINT>& out) override;

protected:
    bool HasFill() const override { return false; }
    bool Compute() override;
    bool InsideHit(EShapePickContext&) override { return false; }
    bool VertexFirst() const override { return true; }
    int CircleTest(EShapePickContext& pick) override;
};

class QemEShapeFan : public EShapeFixed<QemEShapeFan, 3> {
public:
    explicit QemEShapeFan(bool forReading = false) : EShapeFixed(kEShapeFan, forReading) {}
    _FPOINT centre;
    double radius = 0;
    QString XmlTag() const override { return QStringLiteral("FanP3"); }
    // Centre, the arc sampled with 64 steps, centre.
    bool Outline(ZuArray<_FPOINT>& out) override;

protected:
    bool Compute() override;
    bool InsideHit(EShapePickContext& pick) override;
    bool VertexFirst() const override { return true; }
    bool OutlineForInside() const override { return true; }
};

class QemEShapeEllipse : public EShapeFixed<QemEShapeEllipse, 4> {
public:
    explicit QemEShapeEllipse(bool forReading = false) : EShapeFixed(kEShapeEllipse, forReading) {}
    std::array<_FPOINT, 4> corners{};
    // Corners of the axis-aligned box that holds the whole outline.
    void ComputeCorners();
    QString XmlTag() const override { return QStringLiteral("Ellipse"); }
    bool Outline(ZuArray<_FPOINT>& out) override;

protected:
    bool Compute() override;
    bool InsideHit(EShapePickContext& pick) override;
    bool VertexFirst() const override { return true; }
    bool OutlineForInside() const override { return true; }
};

class QemEShapeEllipseArc : public EShapeFixed<QemEShapeEllipseArc, 6> {
public:
    explicit QemEShapeEllipseArc(bool forReading = false) : EShapeFixed(kEShapeEllipseArc, forReading) {}
    QString XmlTag() const override { return QStringLiteral("EllipseArc"); }
    bool Outline(ZuArray<_FPOINT>& out) override;

protected:
    bool HasFill() const override { return false; }
    bool Compute() override;
    bool InsideHit(EShapePickContext&) override { return false; }
    bool VertexFirst() const override { return true; }
};
