#pragma once

#include "PrinterModel.h"
#include "Recorders.h"
#include "SimTransport.h"
#include "common/Controls.h"
#include "common/Dialog.h"
#include "link/PrinterLink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwell::testing {

// The simulated printer behind every link the window configures, in process.
struct InProcessPrinter {
    qtxsim::PrinterModel model;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    bool refuseOpen = false;

    TransportFactory Factory() {
        return [this](InterfaceType, const LinkContext&) -> std::unique_ptr<Transport> {
            if (refuseOpen) return std::make_unique<Refusing>();
            return std::make_unique<SimTransport>(model, wire);
        };
    }
    std::vector<std::string> Events() const { return model.events(); }

  private:
    struct Refusing final : Transport {
        int Configure(const LinkSettings&) override { return 1; }
        int Open() override { return 0; }
        void Close() override {}
        uint32_t Write(const uint8_t*, uint32_t) override { return 0; }
        int32_t Read(uint8_t*, uint32_t) override { return 0; }
    };
};

inline bool HasIcon(const QWidget* w) {
    return !w->windowIcon().isNull() && !w->windowIcon().pixmap(32, 32).isNull();
}

// Fits a 1366 x 768 screen with room for a window frame and a task bar.
inline bool FitsSmallScreen(const QWidget* w) {
    return w->width() <= 1366 - 16 && w->height() <= 768 - 80;
}

template <typename T = QWidget> T* Control(const QWidget* root, int id) {
    T* w = gui::FindControl<T>(root, id);
    if (!w) qFatal("no control %d", id);
    return w;
}

// Answers the modal windows that come up, in order, one step for each new one.
class ModalAnswers {
  public:
    using Step = std::function<void(QWidget* modal)>;
    explicit ModalAnswers(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
        timer_.start(10);
    }
    size_t answered() const { return next_; }

  private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("answeredByTest").toBool() || next_ >= steps_.size()) return;
        w->setProperty("answeredByTest", true);
        steps_[next_++](w);
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

// Types a name into a file dialog's name field and accepts it, as the user does.
inline void TypeFileName(QFileDialog* dialog, const QString& name) {
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!field) qFatal("the file dialog has no name field");
    field->setText(name);
    static_cast<QDialog*>(dialog)->accept();
}

inline QStringList Entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace tarnwell::testing

// The test program's main: the application, the program's resources, then the test object.
#define TARNWELL_GUI_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char** argv) {                                                                        \
        QApplication app(argc, argv);                                                                        \
        tarnwell::gui::InitResources();                                                                      \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
