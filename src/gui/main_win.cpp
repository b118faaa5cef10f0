#include "gui/main_win.h"

#include "app/context.h"
#include "app/main_commands.h"
#include "app/run_progress.h"
#include "gui/layout.h"
#include "gui/zentrale_form.h"
#include "platform/user_interface.h"
#include "qt/serial_port_names.h"
#include "update/update_run.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvo {

namespace {

// How soon a program end that had to wait for the link tries again.
constexpr int kEndRetryMs = 10;
constexpr qreal kLabelPointSize = 9.75;
constexpr qreal kHeadingPointSize = 12.0;
// The progress bar lies below the status line; the window is that much taller.
constexpr int kBarTop = 2475;
constexpr int kBarHeight = 300;
constexpr qreal kBarPointSize = 7.5;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont font = label->font();
    // The label's previous family stays second in the list as the fallback where the first is not
    // installed.
    font.setFamilies({QStringLiteral("MS Sans Serif"), font.family()});
    label->setFont(font);
    // Has to follow setGeometry and setFont: the fit measures the text in the label's font against
    // the label's current width.
    fitTextToWidth(label, kLabelPointSize);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    return button;
}

} // namespace

MainWin::MainWin(Context& ctx, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx)
{
    setObjectName(QStringLiteral("MainWin"));
    setWindowTitle(QStringLiteral("KORVO2-Update"));

    auto* datei = menuBar()->addMenu(QStringLiteral("Datei"));
    datei->setObjectName(QStringLiteral("Datei_menu"));
    upDataMenu_ = datei->addAction(QStringLiteral("Update-Datei"));
    upDataMenu_->setObjectName(QStringLiteral("UpDataMenu"));
    pruefMenu_ = datei->addAction(QStringLiteral("Prüfen"));
    pruefMenu_->setObjectName(QStringLiteral("PruefMenu"));
    einstellmenu_ = datei->addAction(QStringLiteral("Einstellungen"));
    einstellmenu_->setObjectName(QStringLiteral("Einstellmenu"));
    endeMenue_ = datei->addAction(QStringLiteral("Beenden"));
    endeMenue_->setObjectName(QStringLiteral("EndeMenue"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // 2970 by 3030 twips come to 198 by 202 pixels. Controls placed lower than that are clipped by
    // this widget, though they still exist and can take the focus.
    client->setFixedSize(twipsSize(2970, 2730 + kBarHeight));
    setCentralWidget(client);

    const auto right = Qt::AlignRight;
    const auto centre = Qt::AlignHCenter;
    ueberschriftLbl_ =
        makeLabel(client, "UeberschriftLbl", QStringLiteral("KORVOII - Update"), twipsRect(60, 30, 2865, 285), centre);
    QFont heading = ueberschriftLbl_->font();
    heading.setBold(true);
    heading.setUnderline(true);
    ueberschriftLbl_->setFont(heading);

    makeLabel(client, "label1_2", QStringLiteral("ComPort:"), twipsRect(60, 480, 2055, 285), right);
    // From the caption's end to the window's edge, so that a device name
    // (ttyUSB0) fits at the labels' size.
    comPortNrLbl_ = makeLabel(client, "ComPortNrLbl", QStringLiteral("---"), twipsRect(2130, 480, 840, 285), centre);
    makeLabel(client, "label1_0", QStringLiteral("Handregler - Version:"), twipsRect(60, 840, 2055, 285), right);
    versionFunkLbl_ =
        makeLabel(client, "VersionFunkLbl", QStringLiteral("---"), twipsRect(2250, 840, 600, 285), centre);
    dsVersLbl_ =
        makeLabel(client, "DS_Vers_Lbl", QStringLiteral("Digital Set - Version:"), twipsRect(60, 1200, 2055, 285), right);
    versionZentraleLbl_ =
        makeLabel(client, "VersionZentraleLbl", QStringLiteral("---"), twipsRect(2250, 1200, 600, 285), centre);

    updateBut_ = makeButton(client, "UpdateBut", QStringLiteral("Update"), twipsRect(810, 1680, 1395, 315));
    // Made without makeLabel, so the status line keeps the default font and is not shrunk to fit a
    // long text.
    upDLbl_ = new QLabel(client);
    upDLbl_->setObjectName(QStringLiteral("UpDLbl"));
    upDLbl_->setGeometry(twipsRect(330, 2130, 2295, 315));
    upDLbl_->setAlignment(Qt::AlignCenter);

    progressBar_ = new QProgressBar(client);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setGeometry(twipsRect(60, kBarTop, 2850, kBarHeight));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setAlignment(Qt::AlignCenter);
    // With an empty format the bar shows no text until the first setProgress; Qt's default format
    // would show a percentage.
    progressBar_->setFormat(QString());
    QFont barFont = progressBar_->font();
    barFont.setPointSizeF(kBarPointSize);
    progressBar_->setFont(barFont);

    // Service buttons below the visible area: reachable by keyboard only.
    command1_ = makeButton(client, "Command1", QStringLiteral("in"), twipsRect(390, 3150, 960, 330));
    command2_ = makeButton(client, "Command2", QStringLiteral("out"), twipsRect(1650, 3180, 960, 330));
    // The tab order is the way to the two buttons outside the visible area, starting from the
    // update button, which gets the focus below.
    setTabOrder(updateBut_, command1_);
    setTabOrder(command1_, command2_);
    updateBut_->setFocus();

    // Has to exist before applyEdition and before the busy listener can fire, since both reach
    // into the dialog. As a child of the window it is deleted with it.
    zentraleForm_ = new ZentraleForm(ctx_, this);
    connect(zentraleForm_, &ZentraleForm::comPortChanged, this, &MainWin::setPortText);

    connect(updateBut_, &QPushButton::clicked, this, &MainWin::UpdateBut_Click);
    connect(command1_, &QPushButton::clicked, this, &MainWin::Command1_Click);
    connect(command2_, &QPushButton::clicked, this, &MainWin::Command2_Click);
    connect(upDataMenu_, &QAction::triggered, this, &MainWin::UpDataMenu_Click);
    connect(pruefMenu_, &QAction::triggered, this, &MainWin::PruefMenu_Click);
    connect(einstellmenu_, &QAction::triggered, this, &MainWin::Einstellmenu_Click);
    connect(endeMenue_, &QAction::triggered, this, &MainWin::EndeMenue_Click);

    ctx_.port.setReceiveHandler([this] { Comm_OnComm(); });
    ctx_.setBusyListener([this] { refreshCommandState(); });

    // Comes after all labels and the dialog are built, and before the size is fixed, so that the
    // hint below is taken with the edition's captions in place.
    applyEdition(ctx_.edition);
    // Fixed size: the client area plus the menu bar.
    adjustSize();
    setFixedSize(sizeHint());

    // The default way to end during a command; setAbortProgram can replace it. std::_Exit runs no
    // destructors and no exit handlers, so the port is closed and the C streams are flushed by
    // hand first.
    abortProgram_ = [this] {
        // Release the port; everything else ends with the process.
        ctx_.port.close();
        std::fflush(nullptr);
        std::_Exit(0);
    };
}

MainWin::~MainWin()
{
    // The port outlives the window: its notification must not reach a dead window.
    ctx_.port.setReceiveHandler({});
    ctx_.setBusyListener({});
}

void MainWin::applyEdition(const Edition& edition)
{
    setWindowTitle(QString::fromStdString(edition.windowCaption));
    ueberschriftLbl_->setText(QString::fromStdString(edition.headingCaption));
    // The fit changes just the point size of the label's own font, so bold and underline from the
    // constructor stay.
    fitTextToWidth(ueberschriftLbl_, kHeadingPointSize);
    dsVersLbl_->setVisible(edition.showDigitalSetVersion);
    versionZentraleLbl_->setVisible(edition.showDigitalSetVersion);
    zentraleForm_->setThirdOptionCaption(QString::fromStdString(edition.thirdInterfaceCaption));
}

void MainWin::setStatusText(const QString& text) { upDLbl_->setText(text); }

void MainWin::setFunkVersionText(const QString& text)
{
    versionFunkLbl_->setText(text);
    // Each fit starts again from the full label size, so a short version after a long one is no
    // longer shown in the reduced size.
    fitTextToWidth(versionFunkLbl_, kLabelPointSize);
}

void MainWin::setZentraleVersionText(const QString& text)
{
    versionZentraleLbl_->setText(text);
    fitTextToWidth(versionZentraleLbl_, kLabelPointSize);
}

void MainWin::setPortText(const QString& text)
{
    // The device's short name at the label's own size (a shrunken or cut
    // name hides which device it is); the whole name on hover.
    const std::string port = text.toStdString();
    const QString shortName = QString::fromStdString(portShortName(port));
    // Cutting in the middle keeps the start and the end of a long name, where the kind of port and
    // its number usually stand.
    comPortNrLbl_->setText(comPortNrLbl_->fontMetrics().elidedText(shortName, Qt::ElideMiddle, comPortNrLbl_->width()));
    comPortNrLbl_->setToolTip(text.isEmpty() ? QString() : QString::fromStdString(portDeviceName(port)));
}

QString MainWin::progressText(const RunProgress& progress)
{
    return QString::fromStdString(korvo::progressText(progress));
}

void MainWin::setProgress(const RunProgress& progress)
{
    // QProgressBar ignores a value outside its range, so without the clamp a percent of 101 would
    // leave the bar where it was.
    progressBar_->setValue(std::clamp(progress.percent, 0, 100));
    // The text holds no "%p", "%v" or "%m" that the bar would replace.
    const QString text = progressText(progress);
    progressBar_->setFormat(text);
    progressBar_->setToolTip(text);
}

void MainWin::refreshCommandState()
{
    // The menu item for ending the program is left out on purpose of this list: it stays usable
    // during a command, and closeEvent then asks the user.
    const bool enabled = !ctx_.busy();
    updateBut_->setEnabled(enabled);
    command1_->setEnabled(enabled);
    command2_->setEnabled(enabled);
    upDataMenu_->setEnabled(enabled);
    pruefMenu_->setEnabled(enabled);
    einstellmenu_->setEnabled(enabled);
    zentraleForm_->setOkEnabled(enabled);
}

// The commands themselves refuse to start while another one runs; a click
// that came through before the buttons were disabled starts nothing.
void MainWin::UpdateBut_Click() { korvo::UpdateWithVerdict(ctx_); }

void MainWin::Command1_Click() { korvo::AcknowledgeBootLoader(ctx_); }

void MainWin::Command2_Click() { korvo::PlaceBootLoaderRequest(ctx_); }

void MainWin::UpDataMenu_Click() { korvo::ChoosePackage(ctx_); }

void MainWin::PruefMenu_Click() { korvo::CheckAndShowResult(ctx_); }

void MainWin::Einstellmenu_Click()
{
    // The dialog is opened here and not by a command that could refuse, so the busy state has to
    // be checked here as well.
    if (ctx_.busy())
        return;
    zentraleForm_->show();
    // show() does nothing for a dialog that is already open; raising and activating bring it out
    // from behind other windows.
    zentraleForm_->raise();
    zentraleForm_->activateWindow();
}

// Goes through closeEvent, so the menu asks the same question as the title bar's close button.
void MainWin::EndeMenue_Click() { close(); }

void MainWin::Comm_OnComm() { ctx_.link.receiveWaitingBytes(); }

void MainWin::endDuringCommand()
{
    // Not from inside the link's own work (a paced write, its echo box): the
    // station's message would wait for it.
    if (!korvo::PrepareEndDuringCommand(ctx_)) {
        QTimer::singleShot(kEndRetryMs, this, [this] { endDuringCommand(); });
        return;
    }
    if (beforeAbort_)
        beforeAbort_();
    if (abortProgram_)
        abortProgram_();
}

void MainWin::closeEvent(QCloseEvent* event)
{
    // Switching the station back lets events run: a second close waits for it.
    if (ending_) {
        event->ignore();
        return;
    }
    if (ctx_.busy()) {
        if (!korvo::ConfirmEnd(ctx_)) {
            event->ignore();
            return;
        }
        event->accept();
        ending_ = true;
        endDuringCommand();
        return;
    }
    event->accept();
    zentraleForm_->hide();
    QCoreApplication::quit();
}

void MainWin::showEvent(QShowEvent* event)
{
    // Show events come again whenever the window is shown anew; centring just the first time keeps
    // the place the user has moved it to.
    if (!centred_) {
        centred_ = true;
        centreOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

} // namespace korvo
