#pragma once

#include "common/Dialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace tarnwell::gui {

// What the three pickers share: a captioned dialog with a close box and one default "OK".
class Picker : public Dialog {
    Q_OBJECT
  public:
    explicit Picker(QWidget* parent = nullptr);

  protected:
    QPushButton* AddOkButton();
};

// "Select Range(0~255)": a line spacing, or the default one.
class SelectRangeDialog final : public Picker {
    Q_OBJECT
  public:
    explicit SelectRangeDialog(QWidget* parent = nullptr);
    int value() const { return value_; }
    bool useDefault() const { return useDefault_; }
    void accept() override;

  private:
    QCheckBox* useDefaultBox_ = nullptr;
    QSpinBox* spin_ = nullptr;
    int value_ = 0;
    bool useDefault_ = false;
};

// "Select Codepage": one of the thirty code pages of ESC t.
class SelectCodepageDialog final : public Picker {
    Q_OBJECT
  public:
    explicit SelectCodepageDialog(QWidget* parent = nullptr);
    int selectedIndex() const { return index_; }
    void accept() override;

  private:
    QComboBox* list_ = nullptr;
    int index_ = -1;
};

// "Select Address": the number of a stored image, chosen or typed.
class SelectAddressDialog final : public Picker {
    Q_OBJECT
  public:
    explicit SelectAddressDialog(QWidget* parent = nullptr);
    QString text() const { return text_; }
    void accept() override;

  private:
    QComboBox* list_ = nullptr;
    QString text_;
};

} // namespace tarnwell::gui
