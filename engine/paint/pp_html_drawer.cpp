#include "engine/paint/pp_html_drawer.h"

#include <cmath>

#include <QtCore/QRegularExpression>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"

namespace {

// A document that resolves no resource at all: an <img>, a linked style
// sheet or a CSS url() in chart data must not read a file or the network.
class SealedDocument : public QTextDocument {
public:
    // Lengths in points and the font's pixels follow `device`'s
    // resolution, not the screen's.
    SealedDocument(int& refused, const QImage& device) : refused_(refused), device_(device)
    {
        documentLayout()->setPaintDevice(&device_);
    }
    ~SealedDocument() override { documentLayout()->setPaintDevice(nullptr); }

protected:
    // An empty answer would let the image handler load the file itself, so
    // every image is a transparent pixel and every style sheet empty.
    QVariant loadResource(int type, const QUrl&) override
    {
        ++refused_;
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            return blank;
        }
        if (type == QTextDocument::StyleSheetResource) return QString();
        return QByteArray();
    }

private:
    int& refused_;
    QImage device_;
};

QImage DeviceAt(int dpi, int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

// Row and column spans of a table cell beyond what a label table holds:
// Qt lays a span out cell by cell, so a damaged text asking for 99999 x
// 99999 cells would stall the paint for minutes.
constexpr int kMaxCellSpan = 64;

QString ClampCellSpans(const QString& html)
{
    if (!html.contains(QLatin1String("span"), Qt::CaseInsensitive)) return html;
    static const QRegularExpression span(QStringLiteral(R"((\b(?:row|col)span\s*=\s*["']?\s*)(\d+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    for (auto it = span.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int value = m.captured(2).size() > 6 ? kMaxCellSpan + 1 : m.captured(2).toInt();
        out += QStringView(html).mid(last, m.capturedStart(2) - last);
        out += value > kMaxCellSpan ? QString::number(kMaxCellSpan) : m.captured(2);
        last = m.capturedEnd(2);
    }
    out += QStringView(html).mid(last);
    return out;
}

}  // namespace

CPPHtmlDrawer::CPPHtmlDrawer() = default;
CPPHtmlDrawer::~CPPHtmlDrawer() = default;

std::unique_ptr<QTextDocument> CPPHtmlDrawer::Layout(const QString& html)
{
    refused_ = 0;
    auto doc = std::make_unique<SealedDocument>(refused_, DeviceAt(dpi_, 1, 1));
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(false);
    LOGFONTW lf = font_;
    lf.lfHeight = int32_t(std::lround(lf.lfHeight * double(dpi_) / 96));
    lf.lfWidth = int32_t(std::lround(lf.lfWidth * double(dpi_) / 96));
    lf.lfEscapement = lf.lfOrientation = 0;
    if (lf.lfHeight == 0) lf.lfHeight = -int32_t(std::lround(12.0 * dpi_ / 96));
    doc->setDefaultFont(MapLogFont(lf).font);
    doc->setDefaultStyleSheet(css_);
    doc->setHtml(ClampCellSpans(html));
    doc->setTextWidth(-1);
    doc->setTextWidth(doc->idealWidth());
    return doc;
}

SIZE CPPHtmlDrawer::DrawHtml(CDC* dc, const QString& html, const RECT& rect, int mode,
                             const QTransform* transform)
{
    std::unique_ptr<QTextDocument> doc = Layout(html);
    const QSizeF s = doc->size();
    // A layout from data may be absurdly large; its size stays a number
    // that device arithmetic can take.
    static constexpr double kFar = 1 << 24;
    const auto side = [](double v) {
        return std::isfinite(v) && v > 0 ? int(std::ceil(std::min(v, kFar))) : 0;
    };
    const SIZE size{side(s.width()), side(s.height())};
    if (mode != kDraw || !dc || size.cx <= 0 || size.cy <= 0) return size;
    const int w = std::max(0, int(rect.right - rect.left)), h = std::max(0, int(rect.bottom - rect.top));
    // Only the part that can show is drawn: a text from data may lay out
    // far larger than the target.
    QRect part(int(rect.left), int(rect.top), w, h);
    if (!transform) part &= QRect(QPoint(0, 0), dc->DeviceSize());
    constexpr int kMaxSide = 4096;
    if (part.isEmpty() || part.width() > kMaxSide || part.height() > kMaxSide) return size;
    // Drawn at the drawer's resolution first, so that point sizes keep the
    // measured layout whatever the target's own resolution says.
    QImage picture = DeviceAt(dpi_, part.width(), part.height());
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF shown(part.left() - rect.left, part.top() - rect.top, part.width(), part.height());
        p.translate(-shown.topLeft());
        if (bkMode_ == 2)
            p.fillRect(shown, QColor(bkColour_ & 0xFF, (bkColour_ >> 8) & 0xFF, (bkColour_ >> 16) & 0xFF));
        doc->drawContents(&p, shown);
    }
    if (QPainter* target = dc->LockPainter()) {
        target->save();
        QTransform t = QTransform::fromTranslate(part.left(), part.top());
        if (transform) t = t * *transform;
        target->setTransform(t, true);
        target->setRenderHint(QPainter::SmoothPixmapTransform, transform != nullptr);
        target->drawImage(QPointF(0, 0), picture);
        target->restore();
        dc->UnlockPainter();
    }
    return size;
}
