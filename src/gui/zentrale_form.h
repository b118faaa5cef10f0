#pragma once

#include "qt/serial_port_enumerator.h"

#include <QDialog>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace korvo {

class Context;

// "Auswahl der Zentrale": the interface type and the COM port, typed or
// chosen from the ports the system offers. Not modal; it
// reloads its controls from the settings whenever it becomes active, so
// changes not confirmed with OK are forgotten.
class ZentraleForm : public QDialog {
    Q_OBJECT

public:
    explicit ZentraleForm(Context& ctx, QWidget* parent = nullptr);

    // Iopt(2), the direct interface, is named by edition.
    void setThirdOptionCaption(const QString& caption);
    // OK is refused while an update run or a service request is in progress:
    // the run reads the interface type for every message it writes.
    void setOkEnabled(bool enabled);
    // Where the port list comes from (the system's ports unless set); the
    // enumerator must outlive the dialog.
    void setPortEnumerator(const SerialPortEnumerator& enumerator) { ports_ = &enumerator; }

    // Loads the controls from the settings.
    void Form_Activate();
    void OKButton_Click();
    void CancelButton_Click();

    QRadioButton* Iopt(int index) const { return iopt_[static_cast<std::size_t>(index)]; }

signals:
    // ComPortNr after OK, for the main window's port label.
    void comPortChanged(const QString& comPortNr);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // Lists the ports found now, with the stored port text in the field.
    void fillPortList();
    // A port chosen from the list stands in the field by its settings text.
    void showChosenPort(int index);

    Context& ctx_;
    QtSerialPortEnumerator systemPorts_;
    const SerialPortEnumerator* ports_ = &systemPorts_;
    QGroupBox* frame1_ = nullptr;
    std::array<QRadioButton*, 3> iopt_{};
    QLabel* label1_ = nullptr;
    QComboBox* comPortNrTxt_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* versionLbl_ = nullptr;
    bool centred_ = false;
    bool okHadFocus_ = false;
};

} // namespace korvo
