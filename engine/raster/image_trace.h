#pragma once
// Two-colour images made into line work: thinning the dark strokes to one
// pixel (ImageThinner) and tracing them into the arcs of a vector layer,
// as centre lines or as the outlines of dark areas (ImageTracer).

#include <cstdint>
#include <memory>
#include <vector>

class QemImage;
class QemLayer;
class ZuProgress;

class ImageThinner {
public:
    // At least 64 rows are held, whatever is asked.
    explicit ImageThinner(int window) : window_(window) {}
    // 1 thinned in place; 0 for another format, no memory or a cancel (the
    // rows written back so far stay thinned).
    int Run(QemImage& image, ZuProgress* progress);
    // The most passes that ran at once in the last Run.
    int GetMaxPassCount() const { return maxPassCount_; }

private:
    // Pass k over the row cur; true when it deleted a pixel.
    static bool Pass(const int8_t* next, int8_t* cur, const int8_t* previous, int w, int k);

    int window_ = 64;
    int passCount_ = 1;
    int maxPassCount_ = 1;
};

class ImageTracer {
public:
    enum : int { kCentreLines = 0, kFramedOutlines = 1, kOutlines = 2 };

    ImageTracer();
    ~ImageTracer();
    // Builds the raw layer into GetLayer: 1, or 0 for an image that is not
    // 1-bit, no memory or a cancel.
    int Trace(const QemImage& image, int mode, double minimumLength, double tolerance, ZuProgress* progress);
    std::unique_ptr<QemLayer> TakeLayer();

private:
    enum : uint8_t { kBackground = 0 };
    uint8_t& At(int x, int y) { return state_[size_t(y) * size_t(w_) + size_t(x)]; }
    uint8_t State(int x, int y) const
    {
        return x < 0 || y < 0 || x >= w_ || y >= h_ ? 0 : state_[size_t(y) * size_t(w_) + size_t(x)];
    }
    bool OnBorder(int x, int y) const { return x <= 0 || x >= w_ - 1 || y <= 0 || y >= h_ - 1; }
    int TraceCentreLines(ZuProgress* progress);
    void FollowChain(int sx, int sy, int direction);
    int TraceOutlines(ZuProgress* progress);
    void FollowOutline(int sx, int sy);
    bool NextOnOutline(int x, int y, int& dx, int& dy, int& nx, int& ny);

    // The angular-window reduction of a pixel chain.
    void Begin(int x, int y);
    void Feed(int x, int y);
    void AddVertex(int x, int y);
    void Restart(int x, int y);
    // The new arc, 0 for none.
    int32_t StoreChain();
    double ChainLength() const;

    std::unique_ptr<QemLayer> layer_;
    int w_ = 0, h_ = 0;
    double minimumLength_ = 0, tolerance_ = 0;
    std::vector<uint8_t> state_;
    std::vector<int32_t> vx_, vy_;
    int count_ = 0;
    // The window: directions from the anchor within which the chain stays.
    bool fresh_ = true, whole_ = false;
    double lo_ = 0, hi_ = 0, farthest_ = 0;
    int px_ = 0, py_ = 0;  // the previous pixel fed
};
