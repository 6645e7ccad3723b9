#pragma once
// Dialog forms by template id: the code (or a Designer file's setupUi)
// that fills a dialog's or page's body with its controls, each tagged with
// its control id (platform/ui/dialog_item.h). The dialog and page bases
// build their form from here; the form's size is the minimum size of a
// resizable dialog.

#include <functional>
#include <initializer_list>
#include <utility>

#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "platform/ui/dialog_item.h"

class QHBoxLayout;
class QWidget;

using ZuFormBuilder = std::function<void(QWidget* body)>;

namespace ZuDialogForms {
// Replaces the form of the id.
void Register(UINT templateId, ZuFormBuilder builder);
void Unregister(UINT templateId);
bool Has(UINT templateId);
// Builds the form into the body; false when the id has none.
bool Build(UINT templateId, QWidget* body);
// Registers the builder unless the id has a form already; the id.
UINT Ensure(UINT templateId, ZuFormBuilder builder);

// The control, tagged with its control id.
template <typename T>
T* Tagged(T* control, int id)
{
    SetDlgCtrlID(control, id);
    return control;
}

// A dialog's foot: push buttons (caption, control id) on the right.
QHBoxLayout* ButtonRow(std::initializer_list<std::pair<QString, int>> buttons);
}  // namespace ZuDialogForms
