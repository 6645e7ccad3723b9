/*
 * A process-wide map ties each template id to the function that fills a body widget. A builder has
 * to be registered before Build is asked for its id; otherwise Build returns false and leaves the
 * body untouched.
 */
#include "util/ui/zu_dialog_forms.h"

#include <map>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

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
    // An empty std::function can be registered too: Has then reports true, but calling it would
    // throw, so Build returns false.
    if (it == Forms().end() || !body || !it->second) return false;
    it->second(body);
    return true;
}

UINT ZuDialogForms::Ensure(UINT templateId, ZuFormBuilder builder)
{
    if (!Has(templateId)) Register(templateId, std::move(builder));
    return templateId;
}

QHBoxLayout* ZuDialogForms::ButtonRow(std::initializer_list<std::pair<QString, int>> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto& [caption, id] : buttons) row->addWidget(Tagged(new QPushButton(caption), id));
    return row;
}
