#include "gui/qt_user_interface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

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
    EXPECT_EQ(QtUserInterface::fileFilter("KUP"), "QF Dateien (*.KUP *.kup)");
    EXPECT_EQ(QtUserInterface::fileFilter("kup"), "QF Dateien (*.kup)");
#endif
}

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
        int polls = 0;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                // Never hang on a box that cannot be found.
                if (++polls > 1000)
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* any = qobject_cast<QMessageBox*>(w))
                            any->done(0);
                return;
            }
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            shownButtons = box->standardButtons();
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok})
                if (box->button(b))
                    captions << box->button(b)->text();
            box->button(c.press)->click();
        });
        poll.start();

        const Answer answer = ui.messageBox("Version 1.2\r\rJetzt?", "Achtung!", c.buttons, c.icon);

        EXPECT_EQ(title, "Achtung!");
        EXPECT_EQ(text, "Version 1.2\n\nJetzt?");
        EXPECT_EQ(icon, c.shownIcon);
        EXPECT_EQ(shownButtons, c.shownButtons);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(captions, c.buttons == Buttons::YesNo ? QStringList({"&Ja", "&Nein"}) : QStringList({"OK"}));
    }
}

} // namespace
} // namespace korvo::test
