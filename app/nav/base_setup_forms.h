#pragma once
// Small builders of the settings pages' forms: controls tagged with their
// ids, rows and titled groups.

#include <initializer_list>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "util/ui/zu_dialog_forms.h"

namespace setup_forms {

using ZuDialogForms::Tagged;

inline QString U(const char* text) { return QString::fromUtf8(text); }

inline QCheckBox* Check(int id, const char* text) { return Tagged(new QCheckBox(U(text)), id); }
inline QRadioButton* Radio(int id, const char* text) { return Tagged(new QRadioButton(U(text)), id); }
inline QPushButton* Button(int id, const char* text) { return Tagged(new QPushButton(U(text)), id); }
inline QLabel* Label(const char* text) { return new QLabel(U(text)); }

inline QLineEdit* Edit(int id, int width = 90)
{
    auto* edit = Tagged(new QLineEdit, id);
    if (width > 0) edit->setMaximumWidth(width);
    return edit;
}

inline QComboBox* Combo(int id, std::initializer_list<const char*> items)
{
    auto* combo = Tagged(new QComboBox, id);
    for (const char* item : items) combo->addItem(U(item));
    return combo;
}

// A row of widgets, left to right, with the rest of the width empty.
inline QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets) row->addWidget(w);
    if (stretch) row->addStretch(1);
    return row;
}

// A titled group of rows and widgets, top to bottom. Radio buttons in one
// group exclude each other.
inline QGroupBox* Group(const char* title, std::initializer_list<QWidget*> widgets,
                        std::initializer_list<QLayout*> rows = {})
{
    auto* group = new QGroupBox(U(title));
    auto* box = new QVBoxLayout(group);
    for (QWidget* w : widgets) box->addWidget(w);
    for (QLayout* row : rows) box->addLayout(row);
    return group;
}

// Radio buttons side by side in a frame of their own (one group).
inline QWidget* RadioRow(std::initializer_list<QRadioButton*> radios)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* r : radios) row->addWidget(r);
    row->addStretch(1);
    return holder;
}

}  // namespace setup_forms
