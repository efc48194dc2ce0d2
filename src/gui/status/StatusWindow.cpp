#include "StatusWindow.h"

#include "Pages.h"
#include "common/Controls.h"
#include "util/FileIo.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnwell::gui {
// Has no parent, so it is a window of its own and nothing in Qt's object tree deletes it;
// StatusWindow does that.
WaitBox::WaitBox() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("WaitBox"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setFocusPolicy(Qt::StrongFocus); // it takes the keyboard while it is up
    auto* frame = new QLabel(QStringLiteral("Please wait...... During Initializing"), this);
    frame->setAlignment(Qt::AlignCenter);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setMargin(16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    setFixedSize(sizeHint());
    // Centres the box by subtracting its own middle from the screen's: 300x50 on a free area of
    // 1920x1080 at the origin gives (959, 539) - (149, 24) = (810, 515). Without a screen it stays
    // where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

StatusWindow::StatusWindow(PrinterLink& link, StatusServices services, QWidget* parent)
    : Dialog(parent), services_(std::move(services)),
      ownMessages_(services_.messages ? nullptr : std::make_unique<MessageBoxSink>(this)),
      ownPauser_(services_.pauser ? nullptr : std::make_unique<EventLoopPauser>()),
      messages_(services_.messages ? services_.messages : ownMessages_.get()),
      pauser_(services_.pauser ? services_.pauser : ownPauser_.get()),
      session_(std::make_unique<StatusSession>(link, *pauser_, static_cast<StatusView&>(*this))) {
    using namespace status_ids;
    if (!services_.files) services_.files = NativeFileChooser();
    setWindowTitle(QStringLiteral("Printer Status of QTX-K510/K512"));

    // The wait box comes first, so that it is up while the rest is built.
    waitBox_ = new WaitBox;
    waitBox_->show();

    tabs_ = new QTabWidget(this);
    SetControlId(tabs_, kIdSettingsTab);
    switchPage_ = new MemorySwitchPage(*session_, tabs_);
    settingPage_ = new PrinterSettingPage(*session_, tabs_);
    tabs_->addTab(switchPage_, QStringLiteral("Memory switch"));
    tabs_->addTab(settingPage_, QStringLiteral("Printer Setting"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { session_->SelectTab(index); });

    auto button = [this](StatusButton id, const QString& text) {
        return AddButton(text, static_cast<int>(id));
    };
    auto* printStatus = button(StatusButton::PrintStatus, QStringLiteral("Print Status"));
    auto* printCodepage = button(StatusButton::PrintFullCodepage, QStringLiteral("Print Full Codepage"));
    auto* get = button(StatusButton::GetStatus, QStringLiteral("Get Status"));
    auto* set = button(StatusButton::SetStatus, QStringLiteral("Set Status"));
    auto* save = button(StatusButton::SaveStatus, QStringLiteral("Save Status"));
    auto* load = button(StatusButton::LoadStatus, QStringLiteral("Load Status"));
    auto* init = button(StatusButton::InitializeStatus, QStringLiteral("Initialize Status"));
    auto* exit = button(StatusButton::Exit, QStringLiteral("Exit"));
    auto* downloadFont = button(StatusButton::DownloadFont, QStringLiteral("Download Font..."));
    buttons_ = {{{StatusButton::PrintStatus, printStatus},
                 {StatusButton::PrintFullCodepage, printCodepage},
                 {StatusButton::GetStatus, get},
                 {StatusButton::SetStatus, set},
                 {StatusButton::SaveStatus, save},
                 {StatusButton::LoadStatus, load},
                 {StatusButton::InitializeStatus, init},
                 {StatusButton::Exit, exit},
                 {StatusButton::DownloadFont, downloadFont}}};
    connect(printStatus, &QPushButton::clicked, this, &StatusWindow::PrintStatus);
    connect(printCodepage, &QPushButton::clicked, this, &StatusWindow::PrintFullCodepage);
    connect(get, &QPushButton::clicked, this, &StatusWindow::GetStatus);
    connect(set, &QPushButton::clicked, this, &StatusWindow::SetStatus);
    connect(save, &QPushButton::clicked, this, &StatusWindow::SaveStatus);
    connect(load, &QPushButton::clicked, this, &StatusWindow::LoadStatus);
    connect(init, &QPushButton::clicked, this, &StatusWindow::InitializeStatus);
    connect(exit, &QPushButton::clicked, this, &StatusWindow::reject);
    connect(downloadFont, &QPushButton::clicked, this, &StatusWindow::DownloadFont);

    auto* setup = new QGroupBox(QStringLiteral("Setup Status"), this);
    auto* setupColumn = new QVBoxLayout(setup);
    for (QPushButton* b : {printStatus, printCodepage, get, set})
        setupColumn->addWidget(b);
    auto* user = new QGroupBox(QStringLiteral("User Status Setting"), this);
    auto* userColumn = new QVBoxLayout(user);
    for (QPushButton* b : {save, load, init, downloadFont})
        userColumn->addWidget(b);
    auto* right = new QVBoxLayout;
    right->addWidget(setup);
    right->addWidget(user);
    right->addStretch();
    right->addWidget(exit);

    progress_ = new QProgressBar(this);
    SetControlId(progress_, kIdProgress);
    progress_->setTextVisible(false);
    auto* progressLabel = new QLabel(QStringLiteral("Progess :"), this);
    progressLabel->setBuddy(progress_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progressLabel);
    bottom->addWidget(progress_, 1);

    auto* upper = new QHBoxLayout;
    upper->addWidget(tabs_, 1);
    upper->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addLayout(bottom);

    progress_->setRange(0, 100);
    session_->Open();
    FixSize();

    startup_ = new QTimer(this);
    startup_->setSingleShot(true);
    startup_->setInterval(StatusSession::kStartupDelay);
    connect(startup_, &QTimer::timeout, this, &StatusWindow::StartupTimer);
    startup_->start();
}

StatusWindow::~StatusWindow() {
    // Needed when the window goes away before the session has closed the box. After CloseWaitBox
    // the pointer is already null.
    if (waitBox_) delete waitBox_.data();
}

void StatusWindow::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    RaiseWaitBox();
}

bool StatusWindow::event(QEvent* event) {
    // The wait box stays above the window and keeps the keyboard while it is up, also where no
    // window manager keeps it on top.
    if (event->type() == QEvent::WindowActivate) RaiseWaitBox();
    return Dialog::event(event);
}

// Does nothing once the box is gone. Otherwise the work is queued with the box as context, so it
// is dropped if the box is deleted in the meantime.
void StatusWindow::RaiseWaitBox() {
    if (!waitBox_) return;
    // After the window's own showing and activation have been handled.
    QTimer::singleShot(0, waitBox_.data(), [box = waitBox_] {
        if (!box || !box->isVisible()) return;
        box->raise();
        box->activateWindow();
        box->setFocus(Qt::ActiveWindowFocusReason);
    });
}

void StatusWindow::StartupTimer() {
    // When this is called directly, before the timeout, stopping the timer keeps the startup from
    // being finished a second time.
    startup_->stop();
    session_->FinishStartup();
}

void StatusWindow::CloseWaitBox() {
    if (!waitBox_) return;
    waitBox_->close();
    // The tracking pointer turns null with the deletion, which makes a second call harmless and
    // ends the raising of the box.
    delete waitBox_.data();
}

void StatusWindow::CloseWindow() {
    QDialog::reject();
}

void StatusWindow::TakeKeyboard() {
    activateWindow();
    setFocus();
}

void StatusWindow::reject() {
    session_->RequestClose();
}

// focusWidget() remembers the focused child even while another window, such as the wait box, has
// the keyboard. Focus on anything but a listed button gives an empty optional.
std::optional<StatusButton> StatusWindow::FocusedButton() const {
    const QWidget* focus = focusWidget();
    for (const auto& [id, button] : buttons_)
        if (button == focus) return id;
    return std::nullopt;
}

// Qt ignores setFocus on a disabled widget, so a button has to be enabled before it is given the
// focus.
void StatusWindow::FocusButton(StatusButton button) {
    for (const auto& [id, b] : buttons_)
        if (id == button) b->setFocus(Qt::OtherFocusReason);
}

void StatusWindow::ShowMessage(const Message& message) {
    messages_->ShowMessage(message);
}

void StatusWindow::ProgressSet(int position) {
    progress_->setValue(position);
}

void StatusWindow::ProgressStepped(int position) {
    progress_->setValue(position);
}

void StatusWindow::ButtonsChanged() {
    for (const auto& [id, button] : buttons_)
        button->setEnabled(session_->IsEnabled(id));
}

void StatusWindow::SettingsPageChanged() {
    settingPage_->Render();
}

void StatusWindow::SwitchPageChanged() {
    switchPage_->Render();
}

void StatusWindow::GetStatus() {
    session_->GetStatus();
}

void StatusWindow::SetStatus() {
    session_->SetStatus();
}

void StatusWindow::PrintStatus() {
    session_->PrintStatus();
}

void StatusWindow::PrintFullCodepage() {
    session_->PrintFullCodepage();
}

void StatusWindow::InitializeStatus() {
    session_->InitializeStatus();
}

void StatusWindow::SaveStatus() {
    const QString path = services_.files(this, FromCore(SaveStatusRequest()));
    // An empty path means the user cancelled, and the session hears nothing of it.
    if (path.isEmpty()) return;
    session_->SaveStatus(path.toStdString());
}

void StatusWindow::LoadStatus() {
    const QString path = services_.files(this, FromCore(LoadStatusRequest()));
    if (path.isEmpty()) return;
    session_->LoadStatus(path.toStdString());
}

void StatusWindow::DownloadFont() {
    const QString path = services_.files(this, FromCore(FontStreamRequest()));
    if (path.isEmpty()) return;
    // Starts the chain of rounds: the session returns the timer it wants next, or NoTimer when
    // there is nothing to wait for.
    FontRound(session_->StartFontDownloadFromFile(path.toStdString()));
}

void StatusWindow::FontRound(StatusSession::FontTimer timer) {
    if (timer == StatusSession::NoTimer) return;
    // Each round runs from the event loop, so the window paints and the bar moves between rounds.
    QTimer::singleShot(StatusSession::kFontRoundGap, this,
                       [this, timer] { FontRound(session_->FontTimerFired(timer)); });
}

} // namespace tarnwell::gui
