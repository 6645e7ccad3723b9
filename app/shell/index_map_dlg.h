#pragma once
// The modal index map dialog: the whole index-map project (the small
// overview project of the start-up load) in one view; a click picks a
// place, which the caller centres the main view on.

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>
#include <memory>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class QemMgr;
class ZuViewTransform;

// The map of the dialog (control 2301): paints the project with the
// plain engine painter and turns a click into a project point through the
// mapping that painter draws with.
class IndexView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 2301;

    explicit IndexView(QWidget* parent = nullptr);
    ~IndexView() override;

    void SetProject(QemMgr* project);
    QemMgr* GetProject() const { return project_; }
    const _FPOINT& GetClickedPoint() const { return clicked_; }
    // The project point under a client point; false without a project.
    bool ClientToProject(const QPoint& point, _FPOINT& out);
    // The client point where a project point is drawn.
    bool ProjectToClient(const _FPOINT& point, QPointF& out);
    // Paints the project into an image of the client size (the mapping
    // is kept); false without a project.
    bool Render(QImage& image);

signals:
    // A place was clicked (the dialog's command 2301).
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool EnsureMapping();

    QemMgr* project_ = nullptr;
    _FPOINT clicked_;
    std::unique_ptr<ZuViewTransform> mapping_;
    QSize mappedSize_;
};

class CIndexMapDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1061;
    // Template 1061 in dialog units.
    static constexpr int kWidthDlu = 355;
    static constexpr int kHeightDlu = 382;

    explicit CIndexMapDlg(QWidget* parent = nullptr);
    ~CIndexMapDlg() override;

    // The project shown: the application's index-map project unless one
    // was handed in (tests).
    void SetProject(QemMgr* project) { project_ = project; }
    // IDOK (1) or IDCANCEL (2); 0 at once without an index-map project.
    int DoModal();
    // The view gets the project; false (the dialog ends with 0) without one.
    bool OnInitDialog();
    // Command 2301: the clicked point is chosen and the dialog closes with OK.
    void OnViewClicked();

    bool IsChosen() const { return chosen_ != 0; }
    const _FPOINT& GetPoint() const { return point_; }
    IndexView* GetView() const { return view_; }
    // The client size of the template in pixels of the dialog's font.
    static QSize TemplatePixels(const QFont& font);

private:
    IndexView* view_ = nullptr;
    QemMgr* project_ = nullptr;
    int chosen_ = 0;
    _FPOINT point_;
};
