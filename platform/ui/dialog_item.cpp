/*
 * Finds a form's widgets by a numeric id kept as a dynamic property, reads and writes their text
 * by widget type, and swaps a placeholder for another widget. ReplaceDlgItem builds on the other
 * functions: it finds the old widget by id, moves its traits over and then deletes it.
 */
#include "platform/ui/dialog_item.h"

#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

namespace {

constexpr char kIdProperty[] = "dlgCtrlId";

QWidget* FindIn(const QWidget* parent, int id)
{
    // Depth first: a child is tested before its own descendants, and its whole subtree before the
    // next sibling. With a duplicate id, one nested in the first group therefore wins over one in
    // a later sibling.
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        if (GetDlgCtrlID(w) == id) return w;
        if (QWidget* found = FindIn(w, id)) return found;
    }
    return nullptr;
}

}  // namespace

void SetDlgCtrlID(QWidget* widget, int id)
{
    if (widget) widget->setProperty(kIdProperty, id);
}

int GetDlgCtrlID(const QWidget* widget) { return widget ? widget->property(kIdProperty).toInt() : 0; }

QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    // An untagged widget reads as id 0, so a search for 0 would return the first untagged child.
    if (!dialog || id == 0) return nullptr;
    return FindIn(dialog, id);
}

QString GetWidgetText(const QWidget* widget)
{
    if (!widget) return {};
    if (const auto* e = qobject_cast<const QLineEdit*>(widget)) return e->text();
    if (const auto* l = qobject_cast<const QLabel*>(widget)) return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(widget)) return b->text();
    if (const auto* c = qobject_cast<const QComboBox*>(widget)) return c->currentText();
    if (const auto* p = qobject_cast<const QPlainTextEdit*>(widget)) return p->toPlainText();
    const QVariant v = widget->property("text");
    return v.isValid() ? v.toString() : QString();
}

bool SetWidgetText(QWidget* widget, const QString& text)
{
    if (!widget) return false;
    if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        e->setText(text);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(widget)) {
        l->setText(text);
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(widget)) {
        if (c->isEditable()) {
            c->setEditText(text);
        } else {
            // A fixed list can only select an entry it already has; for an unknown text the
            // selection stays and the caller gets false.
            const int i = c->findText(text);
            if (i < 0) return false;
            c->setCurrentIndex(i);
        }
        return true;
    }
    if (auto* p = qobject_cast<QPlainTextEdit*>(widget)) {
        p->setPlainText(text);
        return true;
    }
    return widget->setProperty("text", text);
}

bool ReplaceDlgItem(QWidget* dialog, int id, QWidget* replacement)
{
    QWidget* old = GetDlgItem(dialog, id);
    // On false the caller still owns the replacement.
    if (!old || !replacement) return false;
    if (old == replacement) return true;
    QWidget* parent = old->parentWidget();
    replacement->setParent(parent);
    SetDlgCtrlID(replacement, id);
    if (!old->objectName().isEmpty()) replacement->setObjectName(old->objectName());
    replacement->setGeometry(old->geometry());
    replacement->setToolTip(old->toolTip());
    replacement->setEnabled(old->isEnabled());
    replacement->setSizePolicy(old->sizePolicy());
    replacement->setMinimumSize(old->minimumSize());
    replacement->setMaximumSize(old->maximumSize());
    const QString text = GetWidgetText(old);
    if (!text.isEmpty()) SetWidgetText(replacement, text);
    // The layout hands back the old layout item, which the caller must delete; the placeholder
    // widget itself is not deleted by this.
    if (parent && parent->layout()) {
        // replaceWidget searches nested layouts too.
        delete parent->layout()->replaceWidget(old, replacement, Qt::FindChildrenRecursively);
    }
    // Puts the replacement right after the placeholder in the tab chain, so it inherits that place
    // once the placeholder is gone. This has to precede the delete.
    QWidget::setTabOrder(old, replacement);
    // setParent has hidden the replacement. isHidden tells an explicitly hidden control from one
    // whose dialog is not shown yet, where isVisible would be false for both.
    replacement->setVisible(!old->isHidden());
    // Pointers to the placeholder held elsewhere are dangling from here on, and its signal
    // connections are gone.
    delete old;
    return true;
}
