#include "gui/zentrale_form.h"

#include "app/context.h"
#include "app/edition.h"
#include "app/main_commands.h"
#include "gui/layout.h"
#include "qt/serial_port_names.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>

namespace korvo {

namespace {

// The dialog's controls use the classic 8 pt dialog font the layout was made for.
constexpr qreal kDialogPointSize = 8.0;

QString versionCaption() { return QString::fromStdString(VersionCaption()); }

} // namespace

ZentraleForm::ZentraleForm(Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx)
{
    setObjectName(QStringLiteral("ZentraleForm"));
    setWindowTitle(QStringLiteral("Auswahl der Zentrale"));
    setModal(false);
    setFixedSize(twipsSize(6090, 2100));

    frame1_ = new QGroupBox(QStringLiteral("Interface:"), this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(twipsRect(180, 120, 4395, 1275));

    const char* captions[3] = {"Ordovan 1 oder Mirabel", "Interface 41760",
                               "Ordovan Basic oder Ordovan 2 oder Interface 41720"};
    const QRect places[3] = {twipsRect(240, 390, 2535, 255), twipsRect(1290, 570, 2535, 255),
                             twipsRect(240, 780, 4095, 255)};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(captions[i]), frame1_);
        option->setObjectName(QStringLiteral("Iopt%1").arg(i));
        option->setGeometry(places[i]);
        iopt_[static_cast<std::size_t>(i)] = option;
    }
    // Type 2 can come only from a settings file; it is not offered.
    iopt_[1]->setVisible(false);

    label1_ = new QLabel(QStringLiteral("ComPort Nr. :"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(twipsRect(330, 1590, 1185, 285));

    // As wide as the frame above, so that a device path fits; the list's
    // entries also name the device.
    comPortNrTxt_ = new QComboBox(this);
    comPortNrTxt_->setObjectName(QStringLiteral("ComPortNrTxt"));
    comPortNrTxt_->setGeometry(twipsRect(1410, 1560, 3165, 315));
    comPortNrTxt_->setEditable(true);
    comPortNrTxt_->setInsertPolicy(QComboBox::NoInsert);
    // Completing a typed path with a list entry would store the description.
    comPortNrTxt_->setCompleter(nullptr);
    comPortNrTxt_->setEditText(QStringLiteral("-"));
    // The network forms are typed; the list holds the serial ports only.
    const QString portHelp = QStringLiteral(
        "Serieller Port: Nummer oder Gerätepfad (z. B. /dev/ttyUSB0).\n"
        "LocoNet über das Netzwerk, wie Interface-Typ 3 (ohne Start-Sequenz):\n"
        "  lbserver://Rechner[:Port] – LocoNet-Server einer Anlagensoftware (Port 1234)\n"
        "  tcp://Rechner:Port – serieller Netzwerk-Server wie ser2net");
    comPortNrTxt_->setToolTip(portHelp);
    label1_->setToolTip(portHelp);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(twipsRect(4740, 240, 1215, 375));

    cancelButton_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setGeometry(twipsRect(4740, 720, 1215, 375));

    versionLbl_ = new QLabel(QStringLiteral("Version:"), this);
    versionLbl_->setObjectName(QStringLiteral("VersionLbl"));
    versionLbl_->setGeometry(twipsRect(4740, 1800, 1185, 195));
    versionLbl_->setAlignment(Qt::AlignCenter);

    for (QWidget* control : {static_cast<QWidget*>(iopt_[0]), static_cast<QWidget*>(iopt_[1]),
                             static_cast<QWidget*>(iopt_[2]), static_cast<QWidget*>(label1_),
                             static_cast<QWidget*>(versionLbl_)})
        fitTextToWidth(control, kDialogPointSize);

    setTabOrder(okButton_, cancelButton_);
    setTabOrder(cancelButton_, iopt_[0]);
    setTabOrder(iopt_[0], iopt_[2]);
    setTabOrder(iopt_[2], comPortNrTxt_);
    okButton_->setDefault(true);
    okButton_->setFocus();

    connect(okButton_, &QPushButton::clicked, this, &ZentraleForm::OKButton_Click);
    connect(cancelButton_, &QPushButton::clicked, this, &ZentraleForm::CancelButton_Click);
    connect(comPortNrTxt_, &QComboBox::currentIndexChanged, this, &ZentraleForm::showChosenPort);
    connect(comPortNrTxt_, &QComboBox::activated, this, &ZentraleForm::showChosenPort);
}

void ZentraleForm::setThirdOptionCaption(const QString& caption)
{
    iopt_[2]->setText(caption);
    fitTextToWidth(iopt_[2], kDialogPointSize);
}

void ZentraleForm::setOkEnabled(bool enabled)
{
    // Disabling moves the focus on to "Abbrechen", which would then take
    // Return; OK gets both back.
    if (!enabled && okButton_->isEnabled())
        okHadFocus_ = focusWidget() == okButton_;
    okButton_->setEnabled(enabled);
    if (enabled) {
        okButton_->setDefault(true);
        if (okHadFocus_)
            okButton_->setFocus();
        okHadFocus_ = false;
    }
}

void ZentraleForm::Form_Activate()
{
    // Option buttons of one group refuse to be switched off one by one; all
    // three must be clear for a type that is none of them.
    for (auto* option : iopt_) {
        option->setAutoExclusive(false);
        option->setChecked(false);
    }
    if (const int type = CurrentInterfaceChoice(ctx_).interfaceType; type > 0)
        iopt_[static_cast<std::size_t>(type - 1)]->setChecked(true);
    for (auto* option : iopt_)
        option->setAutoExclusive(true);
    fillPortList();
    versionLbl_->setText(versionCaption());
    fitTextToWidth(versionLbl_, kDialogPointSize);
}

void ZentraleForm::OKButton_Click()
{
    if (!okButton_->isEnabled())
        return;
    int type = 0;
    for (int i = 0; i < 3 && type == 0; ++i) {
        if (iopt_[static_cast<std::size_t>(i)]->isChecked())
            type = i + 1;
    }
    QString port = comPortNrTxt_->currentText();
    if (const int listed = comPortNrTxt_->findText(port, Qt::MatchExactly); listed >= 0)
        port = comPortNrTxt_->itemData(listed).toString();
    hide();
    if (ApplyInterfaceChoice(ctx_, type, port.toStdString()))
        emit comPortChanged(QString::fromStdString(ctx_.settings.ComPortNr));
}

void ZentraleForm::CancelButton_Click() { hide(); }

void ZentraleForm::fillPortList()
{
    const QSignalBlocker quiet(comPortNrTxt_);
    comPortNrTxt_->clear();
    for (const SerialPortEntry& entry : ports_->ports())
        comPortNrTxt_->addItem(QString::fromStdString(portListEntry(entry)),
                               QString::fromStdString(portSettingsText(entry)));
    const QString stored = QString::fromStdString(ctx_.settings.ComPortNr);
    comPortNrTxt_->setCurrentIndex(comPortNrTxt_->findData(stored));
    comPortNrTxt_->setEditText(stored);
    // The open list shows whole entries, however narrow the field.
    QAbstractItemView* list = comPortNrTxt_->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}

void ZentraleForm::showChosenPort(int index)
{
    if (index >= 0)
        comPortNrTxt_->setEditText(comPortNrTxt_->itemData(index).toString());
}

bool ZentraleForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QDialog::event(event);
}

void ZentraleForm::showEvent(QShowEvent* event)
{
    // Also loaded when shown: a window manager may show it without making it
    // the active window.
    Form_Activate();
    if (!centred_) {
        centred_ = true;
        centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

// Escape and the close box are "Abbrechen". The close itself is accepted,
// so that it never holds up the end of the program.
void ZentraleForm::reject() { CancelButton_Click(); }

} // namespace korvo
