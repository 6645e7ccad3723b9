/*
 * Carries out the four user-mark operations on the store that MarkToolSite supplies. A press
 * either adds a mark at once or searches around the click; a found mark is then picked for moving
 * or opened in the dialog. A move spans several events, held together by picked, markIndex and the
 * press position, and ends with a second click or with a release far enough away. Adding, deleting
 * and querying run the dialog on a copy and write to the store only on IDOK. Changes set the
 * store's modified flag before the view is refreshed, and each finished operation ends the tool.
 */
#include "app/tools/qem_track_user_pt.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <algorithm>
#include <cstdlib>

#include "app/nav/user_mark_dlg.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/mark_tool_site.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"

namespace {

// The dialog runs with the flag at the clicked place; the flag goes after.
int RunWithFlag(CUserMarkDlg& dialog, const _FPOINT& at)
{
    MarkToolSite& site = GetMarkToolSite();
    // The flag is set before the dialog runs and cleared after it returns, whatever the answer, so
    // a cancelled dialog leaves no flag behind.
    site.SetFlagMark(at, 0);
    const int result = site.RunMarkDialog(dialog);
    site.ClearFlagMarks();
    return result;
}

}  // namespace

bool UserMarksDiffer(const UserMark& a, const UserMark& b)
{
    // Coordinates are compared exactly. EditAt starts the dialog from a copy of the stored mark,
    // so fields nobody touched come back identical and need no tolerance.
    return a.valid != b.valid || a.symbol != b.symbol || a.name != b.name || a.tel != b.tel ||
           a.oil != b.oil || a.water != b.water || a.shower != b.shower || a.dust != b.dust ||
           a.dangerspot != b.dangerspot || a.memo != b.memo || a.x != b.x || a.y != b.y;
}

QemTrackUserPt::QemTrackUserPt() : QemTrack(kLevel) {}

QString QemTrackUserPt::PromptOf(int mode)
{
    switch (mode) {
        case kMove:
            return QStringLiteral("ユーザーマーク移動、移動する点をドラッグ...　キャンセル（右クリック）");
        case kAdd:
            return QStringLiteral("ユーザーマーク新規追加、追加位置点を指定...　キャンセル（右クリック）");
        case kDelete:
            return QStringLiteral("ユーザーマーク削除、削除する点を指定...　キャンセル（右クリック）");
        case kQuery:
            return QStringLiteral("ユーザーマーク照会、照会する点を指定...　キャンセル（右クリック）");
        default:
            return QString();
    }
}

void QemTrackUserPt::Start()
{
    QemTrack::Start();
    Resume();
    GetMarkToolSite().ActivateMainWindow();
}

void QemTrackUserPt::Resume() { SetPrompt(PromptOf(GetParam())); }

int QemTrackUserPt::Search(CKiv2View* view, const _FPOINT& click)
{
    POINT c;
    // No view or a failed conversion gives -1, the same as no mark, so the caller reports both in
    // the same way.
    if (!view || !view->WorldToClient(click, c)) return -1;
    _FPOINT a, b;
    // Client y grows downwards, so adding to y gives the lower corner. The corners are then
    // sorted, which keeps the box valid whichever way the view maps its axes.
    if (!view->ClientToWorld(POINT{c.x - kSearchPixels, c.y + kSearchPixels}, a) ||
        !view->ClientToWorld(POINT{c.x + kSearchPixels, c.y - kSearchPixels}, b))
        return -1;
    const FRect box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return GetMarkToolSite().FindUserMark(box, nullptr);
}

void QemTrackUserPt::OnLButtonDown(CKiv2View* view, unsigned, const _FPOINT& point)
{
    // The shown figure is taken away first, while picked still has the value it was drawn with;
    // Draw() decides by picked whether the box is part of it.
    if (rubberShown_) DrawRubber(point, 1);
    const int mode = GetParam();
    // The second click of a move. It comes before the search, so the new place need not have a
    // mark near it.
    if (mode == kMove && picked) {
        pressedOnMark_ = false;
        MovePicked(markIndex, point);
        return;
    }
    if (mode == kAdd) {
        AddAt(point);
        return;
    }
    if (mode != kMove && mode != kDelete && mode != kQuery) return;
    markIndex = Search(view, point);
    // A miss leaves the tool active, and the user can click again.
    if (markIndex < 0) {
        ShowError(kNotFound);
        return;
    }
    if (mode == kMove) {
        // Set before DrawRubber, because Draw() leaves out the box while nothing is picked.
        picked = 1;
        rubberPoint_ = point;
        DrawRubber(point, 0);
        // The prompt says drag: a release away from here moves the mark.
        POINT c;
        // If the press cannot be converted to pixels, dragging is off for this pick, but the
        // second click still works.
        pressedOnMark_ = view && view->WorldToClient(point, c);
        if (pressedOnMark_) pressAt_ = c;
    } else if (mode == kDelete) {
        EditAt(markIndex, point, true);
    } else {
        EditAt(markIndex, point, false);
    }
}

void QemTrackUserPt::OnLButtonUp(CKiv2View* view, unsigned, const _FPOINT& point)
{
    if (GetParam() != kMove || !picked || !pressedOnMark_) return;
    // Cleared before the travel test, so one press allows one release to count.
    pressedOnMark_ = false;
    POINT c;
    if (!view || !view->WorldToClient(point, c)) return;
    // A click without travel keeps the pick for a second click.
    if (std::abs(c.x - pressAt_.x) <= kDragPixels && std::abs(c.y - pressAt_.y) <= kDragPixels) return;
    if (rubberShown_) DrawRubber(point, 1);
    MovePicked(markIndex, point);
}

void QemTrackUserPt::MovePicked(int index, const _FPOINT& position)
{
    MarkToolSite& site = GetMarkToolSite();
    CUserMarks* marks = site.UserMarks();
    // The index comes from an earlier event, so it is checked against the store again. If it no
    // longer fits, nothing is moved, but the tool still ends.
    if (marks && index >= 0 && index < marks->GetCount()) {
        marks->GetAt(index).x = position.x;
        marks->GetAt(index).y = position.y;
        marks->modified = 1;
        site.RefreshView();
    }
    picked = 0;
    Finish();
}

void QemTrackUserPt::AddAt(const _FPOINT& position)
{
    MarkToolSite& site = GetMarkToolSite();
    CUserMarks* marks = site.UserMarks();
    if (!marks) {
        Finish();
        return;
    }
    CUserMarkDlg dialog(site.MarkSymbols(), GetMainFrame());
    // A new mark keeps the last one's symbol, the one most likely wanted
    // again; its name, telephone, facilities and memo were that place's.
    if (marks->GetCount() > 0) dialog.mark.symbol = marks->marks.back().symbol;
    dialog.mark.valid = 1;
    dialog.mark.alarmHit = 0;
    dialog.mark.x = position.x;
    dialog.mark.y = position.y;
    if (RunWithFlag(dialog, position) == IDOK) {
        marks->Add(dialog.mark);
        marks->modified = 1;
        site.RefreshView();
    }
    Finish();
}

// The mark's dialog, to confirm its deletion or to change it.
void QemTrackUserPt::EditAt(int index, const _FPOINT& position, bool deleting)
{
    MarkToolSite& site = GetMarkToolSite();
    CUserMarks* marks = site.UserMarks();
    if (!marks || index < 0 || index >= marks->GetCount()) {
        Finish();
        return;
    }
    CUserMarkDlg dialog(site.MarkSymbols(), GetMainFrame());
    // The dialog edits a copy, so cancelling leaves the stored mark untouched.
    dialog.mark = marks->GetAt(index);
    dialog.deleteConfirm = deleting ? 1 : 0;
    if (RunWithFlag(dialog, position) == IDOK) {
        auto& mark = marks->GetAt(index);
        const bool changed = deleting || UserMarksDiffer(dialog.mark, mark);
        if (deleting) {
            // The record stays in the store and is only made invalid, so the indexes of the other
            // marks do not shift.
            mark.valid = 0;
        } else if (changed) {
            // The alarm flag is taken from the stored mark, not from the copy made before the
            // dialog ran, so editing a mark does not reset its alarm state.
            dialog.mark.alarmHit = mark.alarmHit;
            mark = dialog.mark;
        }
        if (changed) {
            marks->modified = 1;
            site.RefreshView();
        }
    }
    Finish();
}

void QemTrackUserPt::Draw(CKiv2View* view, const _FPOINT& point, int)
{
    QemMgr* project = GetQemMgr();
    if (project && project->GetSysEnv() && project->GetSysEnv()->CrossHair2) DrawCrossHair(view, point);
    if (GetParam() != kMove || !picked) return;
    POINT c;
    if (!view || !view->WorldToClient(point, c)) return;
    // Both corners belong to a QRect built from two points, so the box is 11 pixels wide, centred
    // on the pointer.
    const QRect box(QPoint(c.x - 5, c.y - 5), QPoint(c.x + 5, c.y + 5));
    if (QPainter* p = FigurePainter(view)) {
        p->save();
        // With XOR, painting the same box twice restores the chart. Engines without raster
        // operations paint it in plain grey.
        if (p->paintEngine() && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->setPen(QPen(QColor(0x80, 0x80, 0x80), 3));
        p->setBrush(Qt::NoBrush);
        p->drawRect(box);
        p->restore();
        return;
    }
    // Without a painter the box is reported as a region instead, widened by 3 pixels so that the
    // 3-pixel pen fits inside it.
    AddFigureRegion(view, QRegion(box.adjusted(-3, -3, 3, 3)));
}
