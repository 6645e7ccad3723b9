#include "util/ui/zu_dialog_forms.h"

#include <map>

namespace {

std::map<UINT, ZuFormBuilder>& Forms()
{
    static std::map<UINT, ZuFormBuilder> forms;
    return forms;
}

}  // namespace

void ZuDialogForms::Register(UINT templateId, ZuFormBuilder builder)
{
    Forms()[templateId] = std::move(builder);
}

void ZuDialogForms::Unregister(UINT templateId) { Forms().erase(templateId); }

bool ZuDialogForms::Has(UINT templateId) { return Forms().count(templateId) != 0; }

bool ZuDialogForms::Build(UINT templateId, QWidget* body)
{
    const auto it = Forms().find(templateId);
    if (it == Forms().end() || !body || !it->second) return false;
    it->second(body);
    return true;
}
