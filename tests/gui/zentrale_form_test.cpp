#include "window_fixture.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace korvo::test {
namespace {

class ZentraleFormTest : public WindowFixture {
protected:
    void openDialog() { child<QAction>("Einstellmenu")->trigger(); }
    void pressOk() { child<QPushButton>("OKButton")->click(); }
    void pressCancel() { child<QPushButton>("CancelButton")->click(); }
    std::vector<bool> checked() const
    {
        return {option(0)->isChecked(), option(1)->isChecked(), option(2)->isChecked()};
    }
};

TEST_F(ZentraleFormTest, ShowsTheStoredChoiceAndTheProgramVersion)
{
    start("C:\\Pakete\\neu.kup\r\n3\r\n4\r\n");
    EXPECT_FALSE(form().isVisible());

    openDialog();

    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(form().isModal());
    EXPECT_EQ(form().windowTitle(), "Auswahl der Zentrale");
    EXPECT_EQ(form().size(), QSize(406, 140));
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(option(1)->isVisibleTo(&form()));
    EXPECT_EQ(option(1)->text(), "Interface 41760");
    EXPECT_EQ(portText()->text(), "4");
    EXPECT_EQ(child<QLabel>("VersionLbl")->text(), "Version: 1.0.2");
    EXPECT_EQ(child<QPushButton>("CancelButton")->text(), "Abbrechen");
    EXPECT_EQ(child<QLabel>("Label1")->text(), "ComPort Nr. :");
    // The network forms, and that they behave as type 3, are told where the port is typed.
    const QString help = child<QComboBox>("ComPortNrTxt")->toolTip();
    EXPECT_TRUE(help.contains("lbserver://Rechner[:Port]")) << help.toStdString();
    EXPECT_TRUE(help.contains("tcp://Rechner:Port")) << help.toStdString();
    EXPECT_TRUE(help.contains("wie Interface-Typ 3 (ohne Start-Sequenz)")) << help.toStdString();
}

// What OK stores for each way of leaving the options, starting from a file
// with package path, type and port.
TEST_F(ZentraleFormTest, OkStoresTheCheckedTypeAndThePortTextAsTyped)
{
    struct Case {
        const char* name;
        const char* settings;
        int click;          // option to click, -1 = none
        const char* typed;  // nullptr = leave the text box alone
        const char* file;   // settings file after OK
        const char* label;  // main window's port label after OK
    };
    const Case cases[] = {
        {"hidden type 2 kept", "P.kup\r\n2\r\n4\r\n", -1, nullptr, "P.kup\r\n2\r\n4\r\n", "ttyS3"},
        {"type 2 to type 1", "P.kup\r\n2\r\n4\r\n", 0, nullptr, "P.kup\r\n1\r\n4\r\n", "ttyS3"},
        {"type 1 to type 3", "P.kup\r\n1\r\n4\r\n", 2, nullptr, "P.kup\r\n3\r\n4\r\n", "ttyS3"},
        {"no type stays none", "P.kup\r\n\r\n4\r\n", -1, nullptr, "P.kup\r\n\r\n4\r\n", "ttyS3"},
        {"empty port text", "P.kup\r\n3\r\n4\r\n", -1, "", "P.kup\r\n3\r\n\r\n", ""},
        {"port as text", "P.kup\r\n3\r\n4\r\n", -1, "COM5", "P.kup\r\n3\r\nCOM5\r\n", "COM5"},
        {"new port number", "\r\n3\r\n4\r\n", -1, "7", "\r\n3\r\n7\r\n", "ttyS6"},
        {"network server", "P.kup\r\n1\r\n4\r\n", -1, "tcp://a:1", "P.kup\r\n1\r\ntcp://a:1\r\n", "tcp://a:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        ctx.reset();
        start(c.settings);
        openDialog();
        if (c.click >= 0)
            option(c.click)->click();
        if (c.typed)
            portText()->setText(QString::fromUtf8(c.typed));

        pressOk();

        EXPECT_FALSE(form().isVisible());
        EXPECT_EQ(readFile(settingsPath), c.file);
        EXPECT_EQ(text("ComPortNrLbl"), c.label);
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(ZentraleFormTest, AbbrechenAndTheCloseBoxStoreNothing)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Abbrechen");
        window.reset();
        ctx.reset();
        start("P.kup\r\n3\r\n4\r\n");
        openDialog();
        option(0)->click();
        portText()->setText("7");
        std::filesystem::remove(settingsPath);

        if (closeBox)
            EXPECT_TRUE(form().close()); // never refused: it would hold up the program's end
        else
            pressCancel();

        EXPECT_FALSE(form().isVisible());
        EXPECT_FALSE(std::filesystem::exists(settingsPath));
        EXPECT_EQ(ctx->settings.InterfaceType, "3");
        EXPECT_EQ(ctx->settings.ComPortNr, "4");
        EXPECT_EQ(text("ComPortNrLbl"), "ttyS3");

        // Opened again, it shows the stored values, not the abandoned ones.
        openDialog();
        EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
        EXPECT_EQ(portText()->text(), "4");
    }
}

TEST_F(ZentraleFormTest, BecomingActiveAgainReloadsTheStoredValues)
{
    start("\r\n3\r\n4\r\n");
    openDialog();
    settle();
    option(0)->click();
    portText()->setText("7");

    // The user clicks the main window and then the dialog again.
    window->activateWindow();
    settle();
    form().activateWindow();
    settle();
    const bool activatedByPlatform = portText()->text() == "4";
    if (!activatedByPlatform) {
        // A platform without window activation: deliver what it would.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&form(), &activate);
    }

    EXPECT_EQ(portText()->text(), "4");
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
}

// A stored type that is none of the three clears every option, also the one
// that was checked at the last activation.
TEST_F(ZentraleFormTest, ActivationClearsAllOptionsForAnUnknownType)
{
    start("\r\n3\r\n4\r\n");
    for (const std::string type : {"", "5", "abc", "2", "1"}) {
        SCOPED_TRACE(type);
        ctx->settings.InterfaceType = "3";
        openDialog();
        ASSERT_EQ(checked(), (std::vector<bool>{false, false, true}));
        pressCancel();

        ctx->settings.InterfaceType = type;
        openDialog();
        EXPECT_EQ(checked(), (std::vector<bool>{type == "1", type == "2", false}));
        pressCancel();
    }
}

// Every command switches OK off and on again; it stays the button that
// Return presses (OK writes the settings, "Abbrechen" does not).
TEST_F(ZentraleFormTest, ReturnPressesOkAlsoAfterACommand)
{
    start("\r\n3\r\n4\r\n");
    child<QPushButton>("Command2")->click();
    openDialog();
    std::filesystem::remove(settingsPath);
    EXPECT_TRUE(child<QPushButton>("OKButton")->isDefault());
    QWidget* focus = form().focusWidget();
    ASSERT_NE(focus, nullptr);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);

    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(std::filesystem::exists(settingsPath));
}

TEST_F(ZentraleFormTest, ASettingsFileThatCannotBeWrittenIsReported)
{
    start("\r\n3\r\n4\r\n");
    ctx->settingsPath = (folder / "no-such-folder" / "KorvoUpd.cfg").string();
    openDialog();
    portText()->setText("6");

    pressOk();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Die Einstellungen konnten nicht gespeichert werden!");
    EXPECT_EQ(ui.boxes[0].title, "Fehler");
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    // The choice holds for this run all the same.
    EXPECT_EQ(ctx->settings.ComPortNr, "6");
    EXPECT_EQ(text("ComPortNrLbl"), "ttyS5");
}

// The port field lists the system's ports by path and description; the
// settings keep the path, or whatever was typed.
TEST_F(ZentraleFormTest, ThePortListNamesTheDevicesAndTheSettingsKeepThePath)
{
    ports.entries = {{"/dev/ttyS0", "", "", std::nullopt, std::nullopt},
                     {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", 0x0403, 0x6001},
                     {"/dev/ttyACM0", "", "Arduino (www.arduino.cc)", 0x2341, 0x0043}};
    struct Case {
        const char* name;
        int chosen;         // list entry chosen, -1 = none
        const char* typed;  // text typed afterwards, nullptr = none
        const char* stored;
        const char* label;
    };
    const Case cases[] = {
        {"chosen from the list", 1, nullptr, "/dev/ttyUSB0", "ttyUSB0"},
        {"an entry's whole text typed", -1, "/dev/ttyUSB0 – FT232R USB UART (FTDI, USB 0403:6001)", "/dev/ttyUSB0",
         "ttyUSB0"},
        {"chosen, then a number typed", 2, "2", "2", "ttyS1"},
        {"a path that is not listed", -1, "/dev/ttyUSB7", "/dev/ttyUSB7", "ttyUSB7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        ctx.reset();
        start("P.kup\r\n3\r\n4\r\n");
        openDialog();
        QStringList items;
        for (int i = 0; i < portBox()->count(); ++i)
            items << portBox()->itemText(i);
        EXPECT_EQ(items, QStringList({"/dev/ttyS0", "/dev/ttyUSB0 – FT232R USB UART (FTDI, USB 0403:6001)",
                                      "/dev/ttyACM0 – Arduino (www.arduino.cc), USB 2341:0043"}));
        EXPECT_TRUE(portBox()->isEditable());
        EXPECT_EQ(portText()->text(), "4");

        if (c.chosen >= 0) {
            portBox()->setCurrentIndex(c.chosen);
            EXPECT_EQ(portText()->text(), QString::fromStdString(ports.entries[std::size_t(c.chosen)].path));
        }
        if (c.typed)
            portText()->setText(QString::fromUtf8(c.typed));
        pressOk();

        EXPECT_EQ(readFile(settingsPath), std::string("P.kup\r\n3\r\n") + c.stored + "\r\n");
        EXPECT_EQ(text("ComPortNrLbl"), c.label);
    }
}

// Opened again, the list shows what is plugged in now, and the field the
// stored port.
TEST_F(ZentraleFormTest, ThePortListIsReadAgainWhenTheDialogOpens)
{
    start("\r\n3\r\n/dev/ttyUSB0\r\n");
    openDialog();
    EXPECT_EQ(portBox()->count(), 0);
    EXPECT_EQ(portText()->text(), "/dev/ttyUSB0");
    pressCancel();

    ports.entries = {{"/dev/ttyUSB0", "CP2102 USB to UART Bridge Controller", "Silicon Labs", 0x10c4, 0xea60}};
    openDialog();

    ASSERT_EQ(portBox()->count(), 1);
    EXPECT_EQ(portBox()->itemText(0),
              "/dev/ttyUSB0 – CP2102 USB to UART Bridge Controller (Silicon Labs, USB 10c4:ea60)");
    EXPECT_EQ(portText()->text(), "/dev/ttyUSB0");
    // The open list is wide enough for the whole entry.
    EXPECT_GE(portBox()->view()->minimumWidth(), portBox()->view()->sizeHintForColumn(0));
}

} // namespace
} // namespace korvo::test
