// The floor of a window's idle memory: a Qt Widgets hello-world built the same way as ours.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("hello")));
    window.show();
    return app.exec();
}
