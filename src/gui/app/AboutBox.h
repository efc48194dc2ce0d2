#pragma once

#include <QDialog>

namespace tarnwell::gui {

// "About Tarnwell": the icon, the version and OK.
class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace tarnwell::gui
