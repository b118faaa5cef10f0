/*
 * Checks the real boxes of QtUserInterface: how texts and file filters are formed, which buttons a
 * box offers and which answer comes back. messageBox() blocks until its box is answered, so a
 * timer callback has to be set up before the call, through NextBox or a single-shot timer. It
 * fires in the box's own event loop, looks at the box, presses a button or key and so lets
 * messageBox() return. Layout checks use makeBox() instead, which hands over a box without running
 * it.
 */
#include "gui/qt_user_interface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace korvo::test {
namespace {

// A lone CR becomes one line break, and so does a CR LF pair, which must not count twice. A CR at
// the end is kept as a break, and UTF-8 umlauts survive the conversion.
TEST(QtUserInterfaceTest, BoxTextsBreakLinesAtCarriageReturns)
{
    EXPECT_EQ(QtUserInterface::boxText("Update beendet"), "Update beendet");
    EXPECT_EQ(QtUserInterface::boxText("a\r\rb"), "a\n\nb");
    EXPECT_EQ(QtUserInterface::boxText("a\r\nb\r"), "a\nb\n");
    EXPECT_EQ(QtUserInterface::boxText("Zeichenübertragung nicht möglich!"),
              QString::fromUtf8("Zeichenübertragung nicht möglich!"));
}

TEST(QtUserInterfaceTest, FileFilterShowsOnlyPackageIndexes)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    EXPECT_EQ(QtUserInterface::fileFilter("KUP"), "QF Dateien (*.KUP)");
#else
    // File names are usually case-sensitive here, so an upper-case extension is also listed in
    // lower case; one that is already lower case is listed once.
    EXPECT_EQ(QtUserInterface::fileFilter("KUP"), "QF Dateien (*.KUP *.kup)");
    EXPECT_EQ(QtUserInterface::fileFilter("kup"), "QF Dateien (*.kup)");
#endif
}

// Hands the next modal box to `handle` once it is shown. A box that cannot be
// found is closed rather than let the test hang.
class NextBox {
public:
    // Polling starts at once, so the object has to be created before the blocking call and live
    // until it returns. The connection captures this and ends with poll_, which is a member.
    explicit NextBox(std::function<void(QMessageBox*)> handle) : handle_(std::move(handle))
    {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start();
    }

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // At 5 ms a poll, the limit is passed after about five seconds. From the 1001st poll
            // without an active box, every top-level message box is closed with result 0.
            if (++polls_ > 1000)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* any = qobject_cast<QMessageBox*>(w))
                        any->done(0);
            return;
        }
        // Stopped before the handler runs, so one object handles one box, even if the handler lets
        // further events run.
        poll_.stop();
        handle_(box);
    }

    std::function<void(QMessageBox*)> handle_;
    QTimer poll_;
    int polls_ = 0;
};

// The real box: title, text, icon and buttons as asked, and the answer of
// the button pressed.
TEST(QtUserInterfaceTest, MessageBoxShowsWhatWasAskedAndReturnsTheAnswer)
{
    struct Case {
        Buttons buttons;
        Icon icon;
        QMessageBox::StandardButton press;
        QMessageBox::Icon shownIcon;
        QMessageBox::StandardButtons shownButtons;
        Answer answer;
    };
    const Case cases[] = {
        {Buttons::Ok, Icon::None, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, Answer::Ok},
        {Buttons::Ok, Icon::Information, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, Answer::Ok},
        {Buttons::YesNo, Icon::Critical, QMessageBox::Yes, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No, Answer::Yes},
        {Buttons::YesNo, Icon::Information, QMessageBox::No, QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No, Answer::No},
    };
    QtUserInterface ui;
    for (const Case& c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons shownButtons;
        QStringList captions;
        // Runs inside messageBox(). It copies what the box shows, because the checks come after
        // the call and do not touch the box again.
        NextBox next([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            shownButtons = box->standardButtons();
            // Asking in a fixed order makes the captions independent of how the platform arranges
            // the buttons.
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok})
                if (box->button(b))
                    captions << box->button(b)->text();
            // Has to come last: the click ends the box's event loop and with it messageBox().
            box->button(c.press)->click();
        });

        const Answer answer = ui.messageBox("Version 1.2\r\rJetzt?", "Achtung!", c.buttons, c.icon);

        EXPECT_EQ(title, "Achtung!");
        EXPECT_EQ(text, "Version 1.2\n\nJetzt?");
        EXPECT_EQ(icon, c.shownIcon);
        EXPECT_EQ(shownButtons, c.shownButtons);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(captions, c.buttons == Buttons::YesNo ? QStringList({"&Ja", "&Nein"}) : QStringList({"OK"}));
    }
}

// The box as it is shown: its title and the button that Return presses.
struct ShownBox {
    QString title;
    QString defaultCaption;
};

// Shows a box, notes its title and default button, and answers it with Return. The key goes to the
// box and not to a button, so QDialog picks the default button and the answer proves which one
// that is. defaultCaption stays empty if there is none.
ShownBox showAndPressReturn(QtUserInterface& ui, const std::string& title, Buttons buttons, Answer& answer)
{
    ShownBox shown;
    NextBox next([&](QMessageBox* box) {
        shown.title = box->windowTitle();
        if (box->defaultButton())
            shown.defaultCaption = box->defaultButton()->text();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    });
    answer = ui.messageBox("?", title, buttons, Icon::None);
    return shown;
}

// An empty title must reach the window system as a title that shows nothing:
// the X11 platform puts the program's name into a title that is empty.
TEST(QtUserInterfaceTest, EmptyTitlesStayEmptyInTheTitleBar)
{
    QtUserInterface ui;
    Answer answer = Answer::Ok;
    const ShownBox shown = showAndPressReturn(ui, "", Buttons::Ok, answer);
    // Together with the next check, this lets only a title made of white space pass.
    EXPECT_FALSE(shown.title.isEmpty());
    EXPECT_TRUE(shown.title.trimmed().isEmpty()) << shown.title.toStdString();
    EXPECT_EQ(showAndPressReturn(ui, "Fehler", Buttons::Ok, answer).title, "Fehler");
}

TEST(QtUserInterfaceTest, ReturnAnswersYesOrNoAsTheQuestionWants)
{
    QtUserInterface ui;
    Answer answer = Answer::Ok;
    EXPECT_EQ(showAndPressReturn(ui, "Update", Buttons::YesNo, answer).defaultCaption, "&Ja");
    EXPECT_EQ(answer, Answer::Yes);
    // The same two buttons as before; only the default moves, and the same key now gives No.
    EXPECT_EQ(showAndPressReturn(ui, "Achtung!", Buttons::YesNoDefaultNo, answer).defaultCaption, "&Nein");
    EXPECT_EQ(answer, Answer::No);
}

} // namespace
} // namespace korvo::test

namespace korvo::test {
namespace {

// The "Prüfen" box of a package with 100 character files: one line a file.
std::string checkResultOfManyFiles()
{
    // Makes 101 lines, the heading and 100 files, each ended by a CR.
    std::string prompt = "Prüfen:\r";
    for (int i = 1; i <= 100; ++i)
        prompt += "Zeichen zeichen" + std::to_string(i) + ".bin: in Ordnung\r";
    return prompt;
}

// A box taller than the screen allows shows its text in a scrolling area
// with its buttons in sight; a short one stays Qt's message box.
TEST(QtUserInterfaceTest, ABoxTallerThanTheScreenScrollsWithItsButtonsInSight)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto shortBox = QtUserInterface::makeBox(nullptr, "Update beendet", "Prüfen", Buttons::Ok, Icon::Information);
    EXPECT_NE(qobject_cast<QMessageBox*>(shortBox.get()), nullptr);
    EXPECT_EQ(shortBox->findChild<QScrollArea*>(QStringLiteral("BoxScrollArea")), nullptr);

    const std::string prompt = checkResultOfManyFiles();
    struct Case {
        Buttons buttons;
        // The button's caption, by which the second half of the test finds the button to click.
        const char* press;
        Answer answer;
        QStringList captions;
    };
    const Case cases[] = {
        {Buttons::Ok, "OK", Answer::Ok, {"OK"}},
        {Buttons::YesNo, "&Ja", Answer::Yes, {"&Ja", "&Nein"}},
        {Buttons::YesNoDefaultNo, "&Nein", Answer::No, {"&Ja", "&Nein"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        const auto box = QtUserInterface::makeBox(nullptr, prompt, "Prüfen", c.buttons, Icon::Information);
        EXPECT_EQ(box->windowTitle(), "Prüfen");
        auto* area = box->findChild<QScrollArea*>(QStringLiteral("BoxScrollArea"));
        ASSERT_NE(area, nullptr);
        auto* text = box->findChild<QLabel*>(QStringLiteral("BoxText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QtUserInterface::boxText(prompt));
        // The layout settles only once the box is shown and its events are handled; sizes read
        // earlier would mean little.
        box->show();
        QApplication::processEvents();
        // frameGeometry() counts the title bar and borders too, so the whole window has to fit.
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        EXPECT_GT(text->height(), area->viewport()->height());  // it scrolls
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        QStringList captions;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            captions << button->text();
            // A button's position is relative to its parent widget, so its corner is mapped into
            // the box before the two rectangles are compared.
            const QRect at(button->mapTo(box.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(box->rect().contains(at)) << button->text().toStdString();
            EXPECT_TRUE(button->isVisible());
        }
        // findChildren() does not promise the order on screen, so both lists are sorted before
        // they are compared.
        captions.sort();
        QStringList expected = c.captions;
        expected.sort();
        EXPECT_EQ(captions, expected);
        box->hide();
    }

    // Shown by the user interface: the pressed button is the answer, Escape says No.
    QtUserInterface ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        for (const bool escape : {false, true}) {
            // Queued before messageBox() is called and run by the box's event loop. Capturing by
            // reference works because the call returns within the same round of the loop.
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                // Tells the scrolling box from a plain message box, which would answer just as
                // well.
                EXPECT_EQ(box->objectName(), "ScrollingBox");
                if (escape) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box, &press);
                    return;
                }
                for (QPushButton* button : box->findChildren<QPushButton*>())
                    if (button->text() == c.press)
                        button->click();
            });
            const Answer answer = ui.messageBox(prompt, "Prüfen", c.buttons, Icon::Information);
            // With YesNo, Escape gives No and the click gives Yes. With YesNoDefaultNo both rounds
            // give No, and a box with only OK gives Ok even on Escape.
            EXPECT_EQ(answer, escape ? (c.buttons == Buttons::Ok ? Answer::Ok : Answer::No) : c.answer);
        }
    }
}

} // namespace
} // namespace korvo::test
