/*
 * Turns the core's UTF-8 strings into Qt texts and shows them in the window's labels, in message
 * boxes and in a file dialog. Label texts all pass through show(), which keeps them in pending_
 * while there is no window; attach() then delivers them. The window is held by a QPointer, so once
 * it is destroyed texts are kept again and boxes open without a parent.
 */
#include "gui/qt_user_interface.h"

#include "gui/main_win.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace korvo {

QString QtUserInterface::boxText(const std::string& prompt)
{
    QString text = QString::fromStdString(prompt);
    // Pairs go first: replacing single CRs first would turn "\r\n" into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

QString QtUserInterface::boxTitle(const std::string& title)
{
    // An empty title would get the program's name from the X11 platform; a
    // blank keeps the title bar empty.
    return title.empty() ? QStringLiteral(" ") : QString::fromStdString(title);
}

QString QtUserInterface::fileFilter(const std::string& extension)
{
    const QString ext = QString::fromStdString(extension);
    QString patterns = QStringLiteral("*.") + ext;
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // "KUP" gives "*.KUP *.kup"; an extension already in lower case needs no second pattern.
    if (ext.toLower() != ext)
        patterns += QStringLiteral(" *.") + ext.toLower();
#endif
    return QStringLiteral("QF Dateien (") + patterns + QStringLiteral(")");
}

void QtUserInterface::attach(MainWin* window)
{
    window_ = window;
    if (!window_)
        return;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        // The array index is the Label's value, so pending_ needs one slot for each enumerator.
        // Slots never set are skipped, which leaves the window's own placeholder text.
        if (pending_[i])
            show(static_cast<Label>(i), *pending_[i]);
        pending_[i].reset();
    }
}

QWidget* QtUserInterface::dialogParent() const { return window_.data(); }

Answer QtUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(boxTitle(title));
    box.setText(boxText(prompt));
    switch (icon) {
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (buttons != Buttons::Ok) {
        // The buttons have to be created before box.button() can return them for their captions.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // German like every other text, whatever translations are installed.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
        box.setDefaultButton(buttons == Buttons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
        // Escape and the title bar's close button count as No, even where Yes is the default.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
    // A box with a single button has one answer, however it was closed.
    return Answer::Ok;
}

void QtUserInterface::setStatus(const std::string& text)
{
    show(Label::Status, QString::fromStdString(text));
}

void QtUserInterface::setFunkVersion(const std::string& text)
{
    show(Label::Funk, QString::fromStdString(text));
}

void QtUserInterface::setZentraleVersion(const std::string& text)
{
    show(Label::Zentrale, QString::fromStdString(text));
}

void QtUserInterface::setPortLabel(const std::string& text)
{
    show(Label::Port, QString::fromStdString(text));
}

void QtUserInterface::setProgress(const RunProgress& progress)
{
    // Unlike the label texts, progress without a window is dropped; the next report brings the
    // current state.
    if (window_)
        window_->setProgress(progress);
}

void QtUserInterface::show(Label label, const QString& text)
{
    if (!window_) {
        // One text is kept per label, so a later one replaces an earlier one that was never shown.
        pending_[static_cast<std::size_t>(label)] = text;
        return;
    }
    switch (label) {
    case Label::Status: window_->setStatusText(text); break;
    case Label::Funk: window_->setFunkVersionText(text); break;
    case Label::Zentrale: window_->setZentraleVersionText(text); break;
    case Label::Port: window_->setPortText(text); break;
    }
}

std::string QtUserInterface::showFileDialog(const std::string& initialName, const std::string& title,
                                            const std::string& extension, const std::string& initialFolder)
{
    QString start = QString::fromStdString(initialFolder);
    // With a folder "/data" and a name "a.KUP" the dialog starts at "/data/a.KUP"; without a
    // folder the name alone is used.
    if (!initialName.empty())
        start = start.isEmpty() ? QString::fromStdString(initialName)
                                : QDir(start).filePath(QString::fromStdString(initialName));
    const QString chosen = QFileDialog::getOpenFileName(dialogParent(), QString::fromStdString(title), start,
                                                        fileFilter(extension));
    // Cancelling returns the initial name, so the caller cannot tell it from choosing the same
    // file again; with an empty initial name the result is empty.
    if (chosen.isEmpty())
        return initialName;
    // Qt returns paths with forward slashes; the core gets the platform's own separators.
    return QDir::toNativeSeparators(chosen).toStdString();
}

} // namespace korvo
