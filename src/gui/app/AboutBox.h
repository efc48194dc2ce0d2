#pragma once

#include "common/Dialog.h"

namespace tarnwell::gui {

// "About Tarnwell": the icon at the left, the version and what the program is for, OK at the
// bottom right.
class AboutBox final : public Dialog {
    Q_OBJECT
  public:
    explicit AboutBox(QWidget* parent = nullptr);

    static constexpr int kIconSize = 48;
};

} // namespace tarnwell::gui
