#include "gui/qt_user_interface.h"

#include "gui/main_win.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <memory>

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

namespace {

QMessageBox::Icon messageIcon(Icon icon)
{
    switch (icon) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The scrolling box's result for an answer: never QDialog::Rejected, which Escape gives.
int resultOf(Answer answer) { return QDialog::Accepted + 1 + static_cast<int>(answer); }

// The part of the screen a box may take: a little less than all, so that
// its frame and OK button stay in sight.
QSize roomForBoxes(QWidget* parent)
{
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return QSize(available.width() * 9 / 10, available.height() * 8 / 10);
}

// A box whose text would be taller than the screen allows: the text in a
// scrolling area, the icon beside it and the buttons below it always in sight.
std::unique_ptr<QDialog> scrollingBox(QWidget* parent, const QString& text, const QString& title, Buttons buttons,
                                      Icon icon)
{
    auto box = std::make_unique<QDialog>(parent);
    box->setObjectName(QStringLiteral("ScrollingBox"));
    box->setWindowTitle(title);
    auto* rows = new QVBoxLayout(box.get());
    auto* row = new QHBoxLayout;
    rows->addLayout(row, 1);
    if (icon != Icon::None) {
        auto* picture = new QLabel(box.get());
        const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
        const auto standard = icon == Icon::Critical ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
        picture->setPixmap(box->style()->standardIcon(standard, nullptr, box.get()).pixmap(side, side));
        picture->setAlignment(Qt::AlignTop);
        row->addWidget(picture);
    }
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("BoxText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(4, 4, 4, 4);
    auto* area = new QScrollArea(box.get());
    area->setObjectName(QStringLiteral("BoxScrollArea"));
    area->setWidget(label);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    row->addWidget(area, 1);

    auto* buttonBox = new QDialogButtonBox(box.get());
    if (buttons == Buttons::Ok) {
        QPushButton* ok = buttonBox->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, box.get(), [b = box.get()] { b->done(resultOf(Answer::Ok)); });
    } else {
        QPushButton* yes = buttonBox->addButton(QStringLiteral("&Ja"), QDialogButtonBox::YesRole);
        QPushButton* no = buttonBox->addButton(QStringLiteral("&Nein"), QDialogButtonBox::NoRole);
        (buttons == Buttons::YesNoDefaultNo ? no : yes)->setDefault(true);
        QObject::connect(yes, &QPushButton::clicked, box.get(), [b = box.get()] { b->done(resultOf(Answer::Yes)); });
        QObject::connect(no, &QPushButton::clicked, box.get(), [b = box.get()] { b->done(resultOf(Answer::No)); });
    }
    rows->addWidget(buttonBox);

    // As large as the text wants, no larger than the room for boxes.
    const QSize room = roomForBoxes(parent);
    const QSize textSize = label->sizeHint();
    const int scrollBar = area->verticalScrollBar()->sizeHint().width();
    const int frame = 2 * area->frameWidth();
    area->setMinimumWidth(std::min(textSize.width() + scrollBar + frame, room.width() * 3 / 4));
    const int chrome = buttonBox->sizeHint().height() + rows->contentsMargins().top() +
                       rows->contentsMargins().bottom() + rows->spacing();
    area->setMinimumHeight(std::min(textSize.height() + frame, std::max(room.height() - chrome, 100)));
    box->resize(box->sizeHint().boundedTo(room));
    return box;
}

} // namespace

std::unique_ptr<QDialog> QtUserInterface::makeBox(QWidget* parent, const std::string& prompt, const std::string& title,
                                                  Buttons buttons, Icon icon)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(boxTitle(title));
    box->setText(boxText(prompt));
    box->setIcon(messageIcon(icon));
    if (buttons != Buttons::Ok) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // German like every other text, whatever translations are installed.
        box->button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        box->button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
        box->setDefaultButton(buttons == Buttons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    }
    if (box->sizeHint().height() <= roomForBoxes(parent).height())
        return box;
    return scrollingBox(parent, boxText(prompt), boxTitle(title), buttons, icon);
}

Answer QtUserInterface::answerOf(QDialog& box, int result)
{
    if (auto* message = qobject_cast<QMessageBox*>(&box)) {
        if (message->standardButtons() == QMessageBox::Ok)
            return Answer::Ok;
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    // The scrolling box ends with its answer; Escape rejects it.
    for (const Answer answer : {Answer::Ok, Answer::Yes, Answer::No})
        if (result == resultOf(answer))
            return answer;
    return box.findChild<QDialogButtonBox*>()->buttons().size() == 1 ? Answer::Ok : Answer::No;
}

Answer QtUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon)
{
    std::unique_ptr<QDialog> box = makeBox(dialogParent(), prompt, title, buttons, icon);
    const int result = box->exec();
    return answerOf(*box, result);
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
