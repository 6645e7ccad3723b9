#pragma once
// Control identifiers of dialog forms. A form built in code or from a
// Designer file tags each child with its numeric id (the property
// "dlgCtrlId"); the dialog code finds children by id, as it found the
// controls of a dialog template.
//
// "Subclassing" a control puts an object of the program's own class in the
// place of the form's placeholder: same parent, id, name, geometry, place in
// the layout, text, tip, enabled and visible state; the placeholder goes.

#include <QtCore/QString>

class QWidget;

void SetDlgCtrlID(QWidget* widget, int id);
// 0 for a widget without an id.
int GetDlgCtrlID(const QWidget* widget);
// The first descendant of the dialog with the id (not looking into nested
// top-level windows); null when there is none.
QWidget* GetDlgItem(const QWidget* dialog, int id);

// The text of a label, edit, button, combo or any widget with a "text"
// property; empty for others.
QString GetWidgetText(const QWidget* widget);
bool SetWidgetText(QWidget* widget, const QString& text);

// Puts `replacement` where the dialog's control with the id is and deletes
// the placeholder. False (the replacement untouched) when the dialog has no
// such control; true at once when the control is the replacement itself.
bool ReplaceDlgItem(QWidget* dialog, int id, QWidget* replacement);
