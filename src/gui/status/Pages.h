#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace tarnwell {
class StatusSession;
}

namespace tarnwell::gui {

// Tab 0: one memory switch at a time, one list per pin.
class MemorySwitchPage final : public QWidget {
    Q_OBJECT
  public:
    MemorySwitchPage(StatusSession& session, QWidget* parent = nullptr);
    void Render();

  private:
    StatusSession& session_;
    std::array<QLabel*, 8> labels_{};
    std::array<QComboBox*, 8> pins_{};
    QLabel* statusLine_ = nullptr;
    QLabel* number_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
};

// Tab 1: the printer's identity and the six printer settings.
class PrinterSettingPage final : public QWidget {
    Q_OBJECT
  public:
    PrinterSettingPage(StatusSession& session, QWidget* parent = nullptr);
    void Render();

  private:
    StatusSession& session_;
    QLabel* model_ = nullptr;
    QLabel* firmware_ = nullptr;
    QLabel* language_ = nullptr;
    std::array<QComboBox*, 6> selectors_{};
};

} // namespace tarnwell::gui
