#include "gui/main_win.h"

#include "app/context.h"
#include "app/main_commands.h"
#include "app/port_label.h"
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
#include <functional>
#include <vector>

namespace korvo {

namespace {

// How soon a program end that had to wait for the link tries again.
constexpr int kEndRetryMs = 10;
// Label fonts as designed against the 8 pt default font.
constexpr qreal kLabelScale = 9.75 / 8.0;
constexpr qreal kHeadingScale = 12.0 / 8.0;
constexpr qreal kBarScale = 7.5 / 8.0;
// The client area as designed: the classic window and, below its status
// line, the progress bar.
constexpr int kDesignWidth = 2970;
constexpr int kBarTop = 2475;
constexpr int kBarHeight = 300;
constexpr int kDesignHeight = 2730 + kBarHeight;
// Room the bar's frame and chunk leave beside its text, in pixels.
constexpr int kBarTextMargin = 8;

// The client area, telling the window when its size changed.
class ClientArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> resized;
    QSize hint;

    QSize sizeHint() const override { return hint; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont font = label->font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), font.family()});
    label->setFont(font);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

MainWin::MainWin(Context& ctx, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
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

    auto* client = new ClientArea(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    const auto right = Qt::AlignRight;
    const auto centre = Qt::AlignHCenter;
    ueberschriftLbl_ = makeLabel(client, "UeberschriftLbl", QStringLiteral("KORVOII - Update"), centre);
    QFont heading = ueberschriftLbl_->font();
    heading.setBold(true);
    heading.setUnderline(true);
    ueberschriftLbl_->setFont(heading);
    auto* portCaption = makeLabel(client, "label1_2", QStringLiteral("ComPort:"), right);
    comPortNrLbl_ = makeLabel(client, "ComPortNrLbl", QStringLiteral("---"), centre);
    auto* funkCaption = makeLabel(client, "label1_0", QStringLiteral("Handregler - Version:"), right);
    versionFunkLbl_ = makeLabel(client, "VersionFunkLbl", QStringLiteral("---"), centre);
    dsVersLbl_ = makeLabel(client, "DS_Vers_Lbl", QStringLiteral("Digital Set - Version:"), right);
    versionZentraleLbl_ = makeLabel(client, "VersionZentraleLbl", QStringLiteral("---"), centre);

    updateBut_ = makeButton(client, "UpdateBut", QStringLiteral("Update"));
    upDLbl_ = new QLabel(client);
    upDLbl_->setObjectName(QStringLiteral("UpDLbl"));
    upDLbl_->setAlignment(Qt::AlignCenter);

    progressBar_ = new QProgressBar(client);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setAlignment(Qt::AlignCenter);
    progressBar_->setFormat(QString());

    // Service buttons below the visible area: reachable by keyboard only.
    command1_ = makeButton(client, "Command1", QStringLiteral("in"));
    command2_ = makeButton(client, "Command2", QStringLiteral("out"));
    setTabOrder(updateBut_, command1_);
    setTabOrder(command1_, command2_);
    updateBut_->setFocus();

    // Positions in twips within the client area.
    places_ = {
        {ueberschriftLbl_, 60, 30, 2865, 285},
        // The port's name gets the room of a network address (lbserver://anlage).
        {portCaption, 60, 480, 1335, 285},
        {comPortNrLbl_, 1410, 480, 1500, 285},
        {funkCaption, 60, 840, 2055, 285},
        {versionFunkLbl_, 2250, 840, 600, 285},
        {dsVersLbl_, 60, 1200, 2055, 285},
        {versionZentraleLbl_, 2250, 1200, 600, 285},
        {updateBut_, 810, 1680, 1395, 315},
        {upDLbl_, 330, 2130, 2295, 315},
        {progressBar_, 60, kBarTop, 2850, kBarHeight},
        {command1_, 390, 3150, 960, 330},
        {command2_, 1650, 3180, 960, 330},
    };
    fittedLabels_ = {portCaption, funkCaption, dsVersLbl_, versionFunkLbl_, versionZentraleLbl_};
    applyFonts();
    client->resized = [this] { layoutControls(); };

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

    applyEdition(ctx_.edition);
    // As high as designed; as wide as designed or as the bar's longest text
    // needs, or wider.
    const TwipsLayout design{pixelsPerTwip_, 1.0};
    const QFontMetrics bar(barFont_);
    int barText = 0;
    for (const std::string& text : longestProgressTexts())
        barText = std::max(barText, bar.horizontalAdvance(QString::fromStdString(text)) + kBarTextMargin + 2);
    const double widened = std::max(1.0, static_cast<double>(barText) / design.rect(60, 0, 2850, 0).width());
    client->hint = QSize(static_cast<int>(std::ceil(design.x(kDesignWidth) * widened)), design.y(kDesignHeight));
    client->setMinimumSize(client->hint);
    adjustSize();
    setMinimumSize(minimumSizeHint().expandedTo(QSize(0, sizeHint().height())));
    setMaximumHeight(sizeHint().height());
    resize(sizeHint());
    layoutControls();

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
    fitTextToWidth(ueberschriftLbl_, basePointSize_ * kHeadingScale);
    dsVersLbl_->setVisible(edition.showDigitalSetVersion);
    versionZentraleLbl_->setVisible(edition.showDigitalSetVersion);
    zentraleForm_->setThirdOptionCaption(QString::fromStdString(edition.thirdInterfaceCaption));
}

void MainWin::setStatusText(const QString& text) { upDLbl_->setText(text); }

void MainWin::setFunkVersionText(const QString& text)
{
    versionFunkLbl_->setText(text);
    fitTextToWidth(versionFunkLbl_, basePointSize_ * kLabelScale);
}

void MainWin::setZentraleVersionText(const QString& text)
{
    versionZentraleLbl_->setText(text);
    fitTextToWidth(versionZentraleLbl_, basePointSize_ * kLabelScale);
}

void MainWin::setPortText(const QString& text)
{
    // What tells the port apart, at the label's own size (a shrunken name
    // is hard to read); cut at its start when even that is too long, since
    // names differ at their ends; the whole name on hover.
    portText_ = text;
    const std::string port = text.toStdString();
    const QString shown = QString::fromStdString(portLabelText(port));
    comPortNrLbl_->setText(comPortNrLbl_->fontMetrics().elidedText(shown, Qt::ElideLeft, comPortNrLbl_->width()));
    comPortNrLbl_->setToolTip(text.isEmpty() ? QString() : QString::fromStdString(portDeviceName(port)));
}

void MainWin::applyFonts()
{
    const QFont base = font();
    basePointSize_ = base.pointSizeF() > 0 ? base.pointSizeF() : 8.0;
    pixelsPerTwip_ = pixelsPerTwipFor(base);
    QFont label = comPortNrLbl_->font();
    label.setPointSizeF(basePointSize_ * kLabelScale);
    comPortNrLbl_->setFont(label);
    barFont_ = progressBar_->font();
    barFont_.setPointSizeF(basePointSize_ * kBarScale);
    progressBar_->setFont(barFont_);
}

void MainWin::layoutControls()
{
    TwipsLayout twips{pixelsPerTwip_, 1.0};
    const int designWidth = twips.x(kDesignWidth);
    if (designWidth > 0 && centralWidget()->width() > designWidth)
        twips.widthFactor = static_cast<double>(centralWidget()->width()) / designWidth;
    for (const Place& place : places_)
        place.control->setGeometry(twips.rect(place.left, place.top, place.width, place.height));
    // Whole captions at every width, whatever the desktop's fonts.
    fitTextToWidth(ueberschriftLbl_, basePointSize_ * kHeadingScale);
    for (QLabel* label : fittedLabels_)
        fitTextToWidth(label, basePointSize_ * kLabelScale);
    setPortText(portText_);
    fitBarText();
}

void MainWin::fitBarText()
{
    // The bar's own size, smaller only for a text that would not fit its width on one line.
    constexpr qreal kSmallestPointSize = 6.0;
    QFont font = barFont_;
    const QString text = progressBar_->format();
    const int room = progressBar_->width() - kBarTextMargin;
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > kSmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    if (font != progressBar_->font())
        progressBar_->setFont(font);
}

QString MainWin::progressText(const RunProgress& progress)
{
    return QString::fromStdString(korvo::progressText(progress));
}

void MainWin::setProgress(const RunProgress& progress)
{
    progressBar_->setValue(std::clamp(progress.percent, 0, 100));
    // The text holds no "%p", "%v" or "%m" that the bar would replace.
    const QString text = progressText(progress);
    progressBar_->setFormat(text);
    progressBar_->setToolTip(text);
    fitBarText();
}

void MainWin::refreshCommandState()
{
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
    if (ctx_.busy())
        return;
    zentraleForm_->show();
    zentraleForm_->raise();
    zentraleForm_->activateWindow();
}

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
    if (!centred_) {
        centred_ = true;
        centreOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

} // namespace korvo
