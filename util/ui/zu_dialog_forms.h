#pragma once
// Dialog forms by template id: the code (or a Designer file's setupUi)
// that fills a dialog's or page's body with its controls, each tagged with
// its control id (platform/ui/dialog_item.h). The dialog and page bases
// build their form from here; the form's size is the minimum size of a
// resizable dialog.

#include <functional>

#include "platform/core/value_types.h"

class QWidget;

using ZuFormBuilder = std::function<void(QWidget* body)>;

namespace ZuDialogForms {
// Replaces the form of the id.
void Register(UINT templateId, ZuFormBuilder builder);
void Unregister(UINT templateId);
bool Has(UINT templateId);
// Builds the form into the body; false when the id has none.
bool Build(UINT templateId, QWidget* body);
}  // namespace ZuDialogForms
