/*
 * Answers the mark and tide tools from whichever chart document is active at the moment of the
 * call, keeping no document pointer in between. With no active document the mark store is null,
 * the search gives -1, the tide folder is an empty string, and the flag and redraw requests do
 * nothing. GetMarkToolSite hands out the shared default unless SetMarkToolSite has installed
 * another site.
 */
#include "app/tools/mark_tool_site.h"

#include "app/nav/tide_data.h"
#include "app/nav/tide_dlg.h"
#include "app/nav/user_mark_dlg.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/tools/nav_doc_parts.h"

namespace {
MarkToolSite g_default;
MarkToolSite* g_site = nullptr;
}  // namespace

CUserMarks* MarkToolSite::UserMarks()
{
    CKiv2Doc* doc = GetActiveDoc();
    // Null both for a document without navigation and for one whose navigation is some other
    // class, so callers have one case to test.
    auto* parts = doc ? dynamic_cast<NavDocParts*>(doc->GetNavigation()) : nullptr;
    return parts ? &parts->Data().UserMarks() : nullptr;
}

int MarkToolSite::FindUserMark(const FRect& rect, UserMark* out)
{
    CKiv2Doc* doc = GetActiveDoc();
    return doc ? doc->FindUserMark(rect, out) : -1;
}

void MarkToolSite::SetFlagMark(const _FPOINT& point, int kind)
{
    if (CKiv2Doc* doc = GetActiveDoc()) {
        doc->SetFlagMark(point, kind);
        doc->RefreshView(1);
    }
}

void MarkToolSite::ClearFlagMarks()
{
    if (CKiv2Doc* doc = GetActiveDoc()) {
        // Read before the clearing, which empties the list; a document that had no flags is not
        // redrawn.
        const bool had = !doc->GetFlagMarks().empty();
        doc->ClearFlagMarks();
        if (had) doc->RefreshView(0);
    }
}

void MarkToolSite::RefreshView()
{
    if (CKiv2Doc* doc = GetActiveDoc()) doc->RefreshView(0);
}

RenderParams* MarkToolSite::MarkSymbols() { return UserMarkSymbolTable(GetActiveDoc()); }

QString MarkToolSite::TideDataFolder()
{
    CKiv2Doc* doc = GetActiveDoc();
    TideData* tides = doc ? doc->GetTidalStreams() : nullptr;
    return tides ? tides->DataFolder() : QString();
}

int MarkToolSite::RunMarkDialog(CUserMarkDlg& dialog) { return dialog.DoModal(); }

int MarkToolSite::RunTideDialog(CTideTableDlg& dialog) { return dialog.DoModal(); }

int MarkToolSite::MessageBox(const QString& text, unsigned type) { return KivMessageBox(text, type); }

void MarkToolSite::ActivateMainWindow()
{
    if (CMainFrame* frame = GetMainFrame()) frame->activateWindow();
}

MarkToolSite& GetMarkToolSite() { return g_site ? *g_site : g_default; }

// The pointer is kept but not owned: the installer puts null back before its site is destroyed.
void SetMarkToolSite(MarkToolSite* site) { g_site = site; }
