#include "app/tools/system_palette.h"

#include <cmath>
#include <iterator>

#include "app/tools/palette_records.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"

namespace {

constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kGraticule = 0x00604830;  // dark slate, quieter than the coastline
constexpr COLORREF kRoseDark = 0x00402010;
constexpr COLORREF kRoseLight = 0x00FFFFFF;
constexpr COLORREF kFlatGround = 0x00B0D8C8;    // pale olive: a network's flat triangles
constexpr COLORREF kOtherFrame = 0x00909090;    // grey: the frames of the layers behind
constexpr COLORREF kCurrentFrame = 0x00C06000;  // blue: the frame of the layer being edited
constexpr COLORREF kOverlayLine = 0x00FF00FF;   // magenta, apart from the current layer's red
constexpr COLORREF kControlPoint = 0x00A000A0;  // purple, apart from the chart's own colours

using Points = std::vector<std::pair<double, double>>;

PntPat SelectionMark()
{
    return MakeSymbolPattern(
        301, QStringLiteral("選択記号"),
        {{1, kRed, Points{{-1.5, -1.5}, {1.5, -1.5}, {1.5, 1.5}, {-1.5, 1.5}, {-1.5, -1.5}}}}, 0.4f);
}

// A pennant on a pole standing on the marked point.
PntPat FlagMark()
{
    return MakeSymbolPattern(302, QStringLiteral("旗印"),
                             {{2, 0x00FF4000, Points{{0.0, 5.0}, {3.0, 4.0}, {0.0, 3.0}}},
                              {1, 0x00000000, Points{{0.0, 0.0}, {0.0, 5.0}}}},
                             0.3f);
}

// A ringed cross, 5 mm across: the control point sits where the arms meet.
PntPat ControlPointMark()
{
    return MakeSymbolPattern(311, QStringLiteral("基準点記号"),
                             {{0x11, kControlPoint, Points{{0.0, 0.0}, {1.5, 0.0}}},
                              {1, kControlPoint, Points{{-2.5, 0.0}, {2.5, 0.0}}},
                              {1, kControlPoint, Points{{0.0, -2.5}, {0.0, 2.5}}}},
                             0.25f);
}

// An eight-point rose 20 mm across: each point split into a dark and a light
// half, so that the rose reads at any heading, with an N above north.
PntPat CompassRose()
{
    std::vector<SymbolShape> shapes;
    shapes.push_back({0x11, kRoseDark, Points{{0.0, 0.0}, {8.0, 0.0}}});
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        const double length = i % 2 ? 6.0 : 10.0;
        const double side = i % 2 ? 1.0 : 1.8;
        const std::pair<double, double> tip{length * std::sin(a), length * std::cos(a)};
        const std::pair<double, double> left{side * std::sin(a - M_PI / 4), side * std::cos(a - M_PI / 4)};
        const std::pair<double, double> right{side * std::sin(a + M_PI / 4), side * std::cos(a + M_PI / 4)};
        shapes.push_back({2, kRoseDark, Points{{0.0, 0.0}, left, tip}});
        shapes.push_back({2, kRoseLight, Points{{0.0, 0.0}, tip, right}});
        shapes.push_back({1, kRoseDark, Points{left, tip, right}});
    }
    shapes.push_back({1, kRoseDark, Points{{-1.0, 11.0}, {-1.0, 13.4}, {1.0, 11.0}, {1.0, 13.4}}});
    return MakeSymbolPattern(321, QStringLiteral("方位記号"), shapes, 0.15f);
}

}  // namespace

std::unique_ptr<RenderParams> BuildSystemPalette()
{
    auto palette = std::make_unique<RenderParams>();
    palette->SetTitle(QStringLiteral("システム"));
    const ArcPen pens[] = {
        MakeArcPen(101, QStringLiteral("選択枠"), kRed, 0.3f),
        MakeArcPen(103, QStringLiteral("補助線"), kOverlayLine, 0.3f),
        MakeArcPen(141, QStringLiteral("レイヤ枠"), kOtherFrame, 0.2f),
        MakeArcPen(142, QStringLiteral("カレントレイヤ枠"), kCurrentFrame, 0.3f),
        MakeArcPen(143, QStringLiteral("経緯度線"), kGraticule, 0.1f),
        MakeArcPen(144, QStringLiteral("経緯度十字"), kGraticule, 0.2f),
    };
    palette->AddArcPens(pens, int(std::size(pens)), true);
    const PolBrush brushes[] = {
        MakePolBrush(200, QStringLiteral("背景"), 0x00FFFFFF),
        MakePolBrush(201, QStringLiteral("強調範囲"), 0x0080FFFF),
        MakePolBrush(203, QStringLiteral("平坦三角形"), kFlatGround),
    };
    palette->AddPolBrushes(brushes, int(std::size(brushes)), true);
    const PntPat patterns[] = {SelectionMark(), FlagMark(), ControlPointMark(), CompassRose()};
    palette->AddPntPats(patterns, int(std::size(patterns)), true);
    return palette;
}

QByteArray SystemPaletteBytes()
{
    std::unique_ptr<RenderParams> palette = BuildSystemPalette();
    ZuMemFile memory;
    int code = 0;
    if (!palette->WriteBinary(&memory, &code, nullptr)) return {};
    return QByteArray(reinterpret_cast<const char*>(memory.GetBuffer()), qsizetype(memory.GetLength()));
}
