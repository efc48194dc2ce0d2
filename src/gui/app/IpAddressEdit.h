#pragma once

#include <QWidget>
#include <array>

class QLineEdit;

namespace tarnwell::gui {

// Four fields of 0 to 255; a blank field reads as 0.
class IpAddressEdit final : public QWidget {
    Q_OBJECT
  public:
    explicit IpAddressEdit(QWidget* parent = nullptr);
    std::array<int, 4> address() const;
    void setAddress(const std::array<int, 4>& parts);
    QLineEdit* field(int i) const { return fields_[static_cast<size_t>(i)]; }

  private:
    std::array<QLineEdit*, 4> fields_{};
};

} // namespace tarnwell::gui
