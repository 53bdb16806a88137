#pragma once
// The firmware dialogs' file edit is not typed into: a click or a key opens
// the file browser instead. Esc (closes the dialog), the focus keys and lone
// modifiers pass.

#include <QEvent>
#include <QKeyEvent>

inline bool FileEditOpensBrowser(const QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return !(key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Shift
             || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta);
}
