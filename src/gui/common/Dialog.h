#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include <QPushButton>

namespace tarnwell::gui {

// Makes the program's resources (the icon) available; call once after the application object
// exists. The resources live in a static library, which does not register them by itself.
void InitResources();

// The program icon, at every size the windows ask for.
QIcon ProgramIcon();

// A dialog of this program: fixed in size once built, with the icon, and with the Enter key as on
// the desktop the program comes from: it presses the push button that has the focus, or else the
// default button; with neither it does nothing.
class Dialog : public QDialog {
    Q_OBJECT
  public:
    // A captioned window with a close box and no minimise or maximise box.
    explicit Dialog(QWidget* parent = nullptr);

    void setDefaultButton(QPushButton* button);

  protected:
    // Fixes the size at what the layout needs now; contents sized for their widest entry keep it.
    void FixSize();
    // A push button that Enter presses only while it has the focus.
    QPushButton* AddButton(const QString& text, int id, QWidget* parent = nullptr);

    void keyPressEvent(QKeyEvent* event) override;
    // The first time it shows, a dialog that did not place itself stands centred on its owner (on
    // the screen's work area when it has none), whole on that work area.
    void showEvent(QShowEvent* event) override;

  private:
    QPointer<QPushButton> defaultButton_;
};

} // namespace tarnwell::gui
