#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

namespace tarnwell::gui {

inline constexpr char kControlId[] = "controlId";

// Every control the program names carries its fixed id, so that code and tests find it by it.
inline void SetControlId(QWidget* w, int id) {
    w->setProperty(kControlId, id);
}

// The control with `id` among the children of `root` (ids are unique within one window or page).
template <typename T = QWidget> T* FindControl(const QWidget* root, int id) {
    for (T* w : root->findChildren<T*>())
        if (w->property(kControlId).toInt() == id) return w;
    return nullptr;
}

} // namespace tarnwell::gui
