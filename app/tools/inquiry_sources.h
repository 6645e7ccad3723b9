#pragma once
// What the point inquiry, the data search and the marina list read besides
// the chart project's own layers: the project's wide-area vector slots
// (layers loaded on demand per entry) and the opener of attachments and
// guide pages that chart data names. Both are reached through small
// interfaces so that the slots' loader can join later and tests can put a
// recording opener in place of the desktop.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>

#include "util/core/zu_types.h"

class QemLayer;
class QemMgr;
class QWidget;

// One wide-area vector slot as the inquiry tests it. `visible` already
// holds the slot's own scale control at the scale asked for.
struct WideAreaSlotInfo {
    QString title;
    int entryCount = 0;
    bool layerSlave = false;  // a project layer of the slot's title decides
    bool hidden = false;
    bool noAttrInq = false;
    bool visibleAtScale = true;
};

// One entry (a loadable layer) of a slot.
struct WideAreaEntryInfo {
    int status = 0;  // 0: not in use
    QString table;   // empty or "$..." entries are not searched
    bool visibleAtScale = true;
    FRect frameExtent;
    int itemCount = 0;
};

class WideAreaSlots {
public:
    virtual ~WideAreaSlots() = default;
    virtual int SlotCount() = 0;
    virtual WideAreaSlotInfo Slot(int slot, double scale) = 0;
    virtual WideAreaEntryInfo Entry(int slot, int entry, double scale) = 0;
    // The entry's layer, loaded on demand; null when it cannot be had.
    virtual QemLayer* GetLayer(int slot, int entry) = 0;
    // The slot of that exact title, -1 when none.
    int FindSlot(const QString& title)
    {
        for (int i = 0; i < SlotCount(); ++i)
            if (Slot(i, 0).title == title) return i;
        return -1;
    }
};

// The project's slots: null until the program installs an access.
using WideAreaAccess = std::function<WideAreaSlots*(QemMgr& project)>;
void SetWideAreaAccess(WideAreaAccess access);
WideAreaSlots* GetWideAreaSlots(QemMgr* project);
bool HasWideAreaAccess();

// Opens what chart data names. Only web pages and documents of plain types
// under the data or project folder open without a question; nothing is
// ever run.
class AttachmentOpener {
public:
    virtual ~AttachmentOpener() = default;
    // Hands the address to the desktop; true when it took it.
    virtual bool OpenUrl(const QUrl& url);
    // Asks whether to open something of another kind; true for yes.
    virtual bool Confirm(const QString& text);
};
AttachmentOpener& GetAttachmentOpener();
// Null puts the desktop opener back.
void SetAttachmentOpener(AttachmentOpener* opener);

// Opens the text of an attachment field or guide page: an http or https
// address, or a path (relative ones resolved against projectFolder). Engine
// images (".rez", else its ".kvi" sibling, and ".kvi") open as a PNG made
// in a private temporary folder. False when nothing was opened.
bool OpenAttachment(const QString& text, const QString& projectFolder, const QString& dataFolder);
// The folder of the project's file, empty without one.
QString ProjectFolderOf(QemMgr* project);
