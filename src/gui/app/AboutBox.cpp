/*
 * Builds the About dialog entirely in its constructor: the program icon beside two lines of text,
 * and an OK button that accepts the dialog.
 */
#include "AboutBox.h"

#include "ConnectionWindowIds.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace tarnwell::gui {

AboutBox::AboutBox(QWidget* parent) : Dialog(parent) {
    setWindowTitle(QStringLiteral("About Tarnwell"));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutIcon"));
    picture->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
    picture->setFixedSize(kIconSize, kIconSize);
    auto* version = new QLabel(QStringLiteral("Tarnwell Version 3.1.0d"), this);
    auto* purpose =
        new QLabel(QStringLiteral("Configures KESTRAN QTX-K510 and QTX-K512 receipt printers"), this);
    QPushButton* ok = AddButton(QStringLiteral("OK"), about_ids::kIdOk);
    setDefaultButton(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(purpose, 1, 1);
    // Row 2 holds no widget; its 8 pixels set the button apart from the text. The picture spans
    // rows 0 and 1.
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(ok, 3, 1, Qt::AlignRight);
    FixSize();
}

} // namespace tarnwell::gui
