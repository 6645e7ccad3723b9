#pragma once
// What the user-mark and tide inquiry tools ask of the document around
// them: the mark store and its search, the flag mark at the clicked place,
// the redraw, the marks' symbols, the tide tables' folder, the modal
// dialogs and the message box. The default answers from the active chart
// document; tests install their own.

#include <QtCore/QString>

#include "util/core/zu_types.h"

class CTideTableDlg;
class CUserMarkDlg;
class CUserMarks;
class RenderParams;
struct UserMark;

class MarkToolSite {
public:
    virtual ~MarkToolSite() = default;
    // The document's marks, null without navigation.
    virtual CUserMarks* UserMarks();
    // The shown mark nearest the rectangle's centre, copied to out; -1 none.
    virtual int FindUserMark(const FRect& rect, UserMark* out);
    virtual void SetFlagMark(const _FPOINT& point, int kind);
    virtual void ClearFlagMarks();
    virtual void RefreshView();
    virtual RenderParams* MarkSymbols();
    virtual QString TideDataFolder();
    // Modal runs: the dialog's result (1 OK).
    virtual int RunMarkDialog(CUserMarkDlg& dialog);
    virtual int RunTideDialog(CTideTableDlg& dialog);
    virtual int MessageBox(const QString& text, unsigned type);
    virtual void ActivateMainWindow();
};

MarkToolSite& GetMarkToolSite();
// Null puts the default back.
void SetMarkToolSite(MarkToolSite* site);
