#include "app/shell/index_map_dlg.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/qem_shell_project.h"
#include "engine/paint/qem_paint.h"
#include "util/gfx/zu_matrix.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/dialog_item.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

// ---- IndexView ----

IndexView::IndexView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

IndexView::~IndexView() = default;

void IndexView::SetProject(QemMgr* project)
{
    project_ = project;
    mapping_.reset();
    update();
}

bool IndexView::Render(QImage& image)
{
    if (!project_) return false;
    double extent[5] = {};
    if (!QemMgr::GetFullExtent(project_, extent) || !(extent[2] > 0) || !(extent[3] > 0)) return false;
    ZuRotRect view;
    view.Set(extent[0], extent[1], extent[2], extent[3]);
    const FRect client(0, 0, image.width() - 1, image.height() - 1);
    // The renderer maps the view onto the whole client area, each axis on
    // its own: the extent is widened on the ground (metres) to the client's
    // shape first, so that the map is not squashed.
    ViewPos sized;
    static_cast<ZuRotRect&>(sized) = view;
    sized = CKiv2View::RendererView(project_, sized);
    if (client.Width() > 0 && client.Height() > 0 && sized.width > 0 && sized.height > 0) {
        const double perUnitX = sized.width / view.width, perUnitY = sized.height / view.height;
        const double shape = client.Width() / client.Height();
        if (sized.width / sized.height > shape)
            sized.height = sized.width / shape;
        else
            sized.width = sized.height * shape;
        view.width = sized.width / perUnitX;
        view.height = sized.height / perUnitY;
    }
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, 96);
    // The engine's own painter: the index map has none of the chart's overlays.
    QemPaint painter;
    std::unique_ptr<ZuGdi> gdi;
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    if (manager && manager->IsEnabled()) gdi.reset(manager->CreateGraphics(dc.get()));
    painter.BeginPaint(gdi.get(), dc.get(), project_, &sized, &client, &client, 0, 96, 0);
    painter.Draw();
    // Clicks are read back through the mapping the painter drew with (the
    // widened extent over the whole client area), so a place is picked
    // where it is seen.
    if (!mapping_) mapping_ = std::make_unique<ZuViewTransform>();
    mapping_->SetRotated(view, client, 0, 1);
    mapping_->UpdateInverse();
    mappedSize_ = image.size();
    return true;
}

bool IndexView::EnsureMapping()
{
    if (mapping_ && mappedSize_ == size()) return true;
    if (!project_ || width() <= 0 || height() <= 0) return false;
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    return Render(image) && mapping_;
}

bool IndexView::ClientToProject(const QPoint& point, _FPOINT& out)
{
    if (!EnsureMapping()) return false;
    mapping_->ToWorld(_FPOINT(point.x(), point.y()), out);
    out.z = 0;
    return true;
}

bool IndexView::ProjectToClient(const _FPOINT& point, QPointF& out)
{
    if (!EnsureMapping()) return false;
    _FPOINT d;
    mapping_->ToDevice(point, d);
    out = QPointF(d.x, d.y);
    return true;
}

void IndexView::paintEvent(QPaintEvent* /*event*/)
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
    Render(image);
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void IndexView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !project_) return;
    _FPOINT point;
    if (!ClientToProject(event->position().toPoint(), point)) return;
    clicked_ = point;
    emit Clicked();
}

void IndexView::mouseReleaseEvent(QMouseEvent* /*event*/) {}
void IndexView::mouseMoveEvent(QMouseEvent* /*event*/) {}
void IndexView::mouseDoubleClickEvent(QMouseEvent* /*event*/) {}

void IndexView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mapping_.reset();
}

// ---- CIndexMapDlg ----

CIndexMapDlg::CIndexMapDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("new kiv2 インデックスマップ"));
    QFont font(QStringLiteral("MS UI Gothic"));
    font.setPointSize(9);
    setFont(font);
    view_ = new IndexView(this);
    SetDlgCtrlID(view_, IndexView::kControlId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    const QSize size = TemplatePixels(this->font());
    view_->setMinimumSize(size - QSize(1, 1));
    resize(size);
    // The view's command reaches the dialog once the event loop runs, as
    // a posted command would.
    connect(view_, &IndexView::Clicked, this, &CIndexMapDlg::OnViewClicked, Qt::QueuedConnection);
}

CIndexMapDlg::~CIndexMapDlg() = default;

QSize CIndexMapDlg::TemplatePixels(const QFont& font)
{
    // Dialog units: a quarter of the average letter width, an eighth of
    // the line height.
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double baseX = metrics.horizontalAdvance(letters) / letters.size();
    const double baseY = metrics.height();
    return QSize(int(kWidthDlu * baseX / 4 + 0.5), int(kHeightDlu * baseY / 8 + 0.5));
}

bool CIndexMapDlg::OnInitDialog()
{
    if (!project_) {
        CKiv2App* app = GetKiv2App();
        auto* index = app ? dynamic_cast<QemShellProject*>(app->GetIndexProject()) : nullptr;
        project_ = index ? index->Project() : nullptr;
    }
    if (!project_) return false;
    view_->SetProject(project_);
    return true;
}

int CIndexMapDlg::DoModal()
{
    chosen_ = 0;
    if (!OnInitDialog()) return 0;
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CIndexMapDlg::OnViewClicked()
{
    point_ = view_->GetClickedPoint();
    point_.z = 0;
    chosen_ = 1;
    accept();
}
