// The sample chart's notice fixed to the window: the sample data is not for
// navigation. It is a screen overlay of the chart project, so the program
// draws it over every paint as it draws the overlays of any project. The
// letters come from a small pixel font of their own: the builder runs
// without a desktop and its data must not depend on the fonts installed.
#include "app/tools/sample_chart/sample_chart.h"

#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/project/qem_mgr.h"

namespace {

// 5 x 7 letters, a row a string, '#' set.
struct Glyph {
    char c;
    const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'G', {".####", "#....", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};

const Glyph* Find(char c)
{
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

constexpr int kScale = 2;   // pixels a font dot
constexpr int kMargin = 4;  // pixels round the text
constexpr int kCell = 6;    // font dots a letter, its gap included

}  // namespace

QByteArray SampleNoticeDib()
{
    const char* text = SampleChartNames::kNoticeText;
    const int letters = static_cast<int>(std::strlen(text));
    const int w = 2 * kMargin + (letters * kCell - 1) * kScale;
    const int h = 2 * kMargin + 7 * kScale;
    const int row = (24 * w + 31) / 32 * 4;
    QByteArray dib(40 + row * h, '\0');
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    QemBytes::PutU32(p, 40);
    QemBytes::PutI32(p + 4, w);
    QemBytes::PutI32(p + 8, h);
    QemBytes::PutU16(p + 12, 1);
    QemBytes::PutU16(p + 14, 24);
    const auto put = [&](int x, int y, unsigned colour) {  // y from the top
        uint8_t* px = p + 40 + (h - 1 - y) * row + 3 * x;
        px[0] = static_cast<uint8_t>(colour >> 16);
        px[1] = static_cast<uint8_t>(colour >> 8);
        px[2] = static_cast<uint8_t>(colour);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            put(x, y, border ? SampleChartNames::kNoticeInk : SampleChartNames::kNoticePaper);
        }
    for (int i = 0; i < letters; ++i) {
        const Glyph* g = Find(text[i]);
        if (!g) continue;
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                if (g->rows[gy][gx] != '#') continue;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx)
                        put(kMargin + (i * kCell + gx) * kScale + dx, kMargin + gy * kScale + dy,
                            SampleChartNames::kNoticeInk);
            }
    }
    return dib;
}

void AddSampleNotice(QemMgr& project)
{
    // Top centre of the window, a few pixels below its edge.
    auto notice = std::make_unique<QemScreenOverlay>();
    notice->SetName(QStringLiteral("サンプル海図の注意"));
    notice->SetVisible(1);
    notice->SetOverlayXY(0.5, 1.0);
    notice->SetOverlayUnits(QemScreenOverlay::kFraction, QemScreenOverlay::kFraction);
    notice->SetScreenXY(0.5, SampleChartNames::kNoticeInset);
    notice->SetScreenUnits(QemScreenOverlay::kFraction, QemScreenOverlay::kInsetPixels);
    notice->SetSize(-1, -1, QemScreenOverlay::kFraction, QemScreenOverlay::kFraction);
    notice->SetImage(SampleNoticeDib(), 0, 0);
    std::vector<std::unique_ptr<QemBlockData>> list;
    list.push_back(std::move(notice));
    project.SetScreenOverlays(std::move(list));
}
