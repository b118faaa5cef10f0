#include "text/failure_texts.h"
#include "update/run_verdict.h"
#include "window_fixture.h"
#include "wire_format.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <functional>

namespace korvo::test {
namespace {

using MainWinTest = WindowFixture;

// The widget that the Tab key moves the focus to.
QWidget* nextTabStop(QWidget* from)
{
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window()))
            return w;
    return nullptr;
}

TEST_F(MainWinTest, ShowsDesignTimeTextsTheRememberedPortAndTheLayout)
{
    start("\r\n3\r\n4\r\n");

    EXPECT_EQ(window->windowTitle(), "KORVO2-Update V1.1");
    struct Caption {
        const char* name;
        const char* text;
    };
    const Caption labels[] = {
        {"UeberschriftLbl", "KORVOII - Update"},
        {"label1_2", "ComPort:"},
        {"ComPortNrLbl", "4"}, // the remembered port
        {"label1_0", "Handregler - Version:"},
        {"VersionFunkLbl", "---"},
        {"DS_Vers_Lbl", "Digital Set - Version:"},
        {"VersionZentraleLbl", "---"},
        {"UpDLbl", ""},
    };
    for (const Caption& c : labels)
        EXPECT_EQ(text(c.name), c.text) << c.name;
    const Caption buttons[] = {{"UpdateBut", "Update"}, {"Command1", "in"}, {"Command2", "out"}};
    for (const Caption& c : buttons)
        EXPECT_EQ(child<QPushButton>(c.name)->text(), c.text) << c.name;

    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), "Datei");
    QStringList items;
    for (QAction* item : menus[0]->menu()->actions())
        items << item->text();
    EXPECT_EQ(items, QStringList({"Update-Datei", "Prüfen", "Einstellungen", "Beenden"}));

    // Twips / 15; the client area has a fixed size and the window cannot be resized.
    // Below the status line the progress bar, 20 pixels.
    EXPECT_EQ(window->centralWidget()->size(), QSize(198, 202));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    struct Place {
        const char* name;
        QRect geometry;
    };
    const Place places[] = {
        {"UpdateBut", QRect(54, 112, 93, 21)},
        {"UpDLbl", QRect(22, 142, 153, 21)},
        {"ComPortNrLbl", QRect(142, 32, 56, 19)},
    };
    for (const Place& p : places)
        EXPECT_EQ(child<QWidget>(p.name)->geometry(), p.geometry) << p.name;
    // The service buttons lie below the visible area but take the keyboard focus.
    for (const char* name : {"Command1", "Command2"}) {
        auto* button = child<QPushButton>(name);
        EXPECT_GE(button->y(), window->centralWidget()->height()) << name;
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
    }
    EXPECT_EQ(window->focusWidget(), child<QPushButton>("UpdateBut"));
    EXPECT_EQ(nextTabStop(child<QPushButton>("UpdateBut")), child<QPushButton>("Command1"));
    EXPECT_EQ(nextTabStop(child<QPushButton>("Command1")), child<QPushButton>("Command2"));

    const QFont heading = child<QLabel>("UeberschriftLbl")->font();
    EXPECT_TRUE(heading.bold());
    EXPECT_TRUE(heading.underline());
    EXPECT_EQ(heading.pointSizeF(), 12.0);
    EXPECT_TRUE(child<QLabel>("UeberschriftLbl")->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(child<QLabel>("label1_0")->alignment() & Qt::AlignRight);
}

// The port label shows the device's short name whole at the label's own font
// size, or shortened in the middle; the whole name on hover.
TEST_F(MainWinTest, ThePortLabelShowsTheShortNameAndTheWholePathOnHover)
{
    start("\r\n3\r\n4\r\n");
    auto* label = child<QLabel>("ComPortNrLbl");
    const qreal designSize = label->font().pointSizeF();
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0";
    struct Case {
        QString port, shown, toolTip;
    };
    const Case cases[] = {
        {"4", "4", "/dev/ttyS3"},
        {"/dev/ttyUSB0", "ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyUSB1", "ttyUSB1", "/dev/ttyUSB1"},
        {"/dev/ttyACM0", "ttyACM0", "/dev/ttyACM0"},
        {"/dev/pts/3", "pts/3", "/dev/pts/3"},
        {"COM5", "COM5", "COM5"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        ctx->ui.setPortLabel(c.port.toStdString());
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->toolTip(), c.toolTip);
        EXPECT_EQ(label->font().pointSizeF(), designSize);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }

    // Too long for the label: both ends stay, the whole path on hover.
    ctx->ui.setPortLabel(byId.toStdString());
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_TRUE(label->text().startsWith("u"));
    EXPECT_TRUE(label->text().endsWith("0"));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_EQ(label->toolTip(), byId);
}

TEST_F(MainWinTest, EditionsDifferOnlyInTheirCaptions)
{
    struct Case {
        const char* code;
        const char* windowCaption;
        const char* heading;
        bool digitalSetShown;
        const char* thirdOption;
    };
    const Case cases[] = {
        {"TVH", "KORVO2-Update V1.1", "KORVOII - Update", true, "Ordovan Basic oder Ordovan 2 oder Interface 41720"},
        {"ZRB", "Aero Vento - Update", "Aero Vento - Update", false, "RZ5 oder Interface 41720"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        window.reset();
        ctx.reset();
        start("\r\n1\r\n2\r\n", c.code);
        EXPECT_EQ(window->windowTitle(), c.windowCaption);
        EXPECT_EQ(text("UeberschriftLbl"), c.heading);
        EXPECT_EQ(child<QLabel>("DS_Vers_Lbl")->isVisible(), c.digitalSetShown);
        EXPECT_EQ(child<QLabel>("VersionZentraleLbl")->isVisible(), c.digitalSetShown);
        EXPECT_TRUE(child<QLabel>("VersionFunkLbl")->isVisible());
        EXPECT_EQ(option(2)->text(), c.thirdOption);
        // Whole captions, whatever the desktop's fonts.
        for (QWidget* control : {static_cast<QWidget*>(option(2)), static_cast<QWidget*>(child<QLabel>("UeberschriftLbl")),
                                 static_cast<QWidget*>(child<QLabel>("label1_0")),
                                 static_cast<QWidget*>(child<QLabel>("DS_Vers_Lbl"))})
            EXPECT_LE(control->sizeHint().width(), control->width()) << control->objectName().toStdString();
        EXPECT_EQ(option(0)->text(), "Ordovan 1 oder Mirabel");
    }
}

TEST_F(MainWinTest, UpdateWithAnUnusablePortShowsThePortErrorAndFehler)
{
    start((oneTextPackage() + "\r\n3\r\n4\r\n").c_str());
    port.failOpenWith = "No such file or directory";

    child<QPushButton>("UpdateBut")->click();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Den Port /dev/ttyS3 gibt es nicht.\r\rBitte prüfen, ob das Interface angesteckt "
                                  "ist und unter \"Einstellungen\" der richtige Port gewählt ist.\r\rDas Gerät oder "
                                  "die Datei gibt es nicht.");
    EXPECT_EQ(ui.boxes[0].title, "ComPort Fehler!");
    EXPECT_EQ(text("UpDLbl"), "Fehler");
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(child<QPushButton>("UpdateBut")->isEnabled());
}

TEST_F(MainWinTest, UpdateDateiAsksForAPackageInTheProgramFolderAndRemembersIt)
{
    start("\r\n3\r\n4\r\n");
    ui.chosenFile = (folder / "missing.kup").string();

    child<QAction>("UpDataMenu")->trigger();

    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0].title, "KUP-File --> Update-Laden: KUP-File");
    EXPECT_EQ(ui.fileDialogs[0].extension, "KUP");
    EXPECT_EQ(ui.fileDialogs[0].initialName, "");
    EXPECT_EQ(ui.fileDialogs[0].initialFolder, folder.string());
    EXPECT_EQ(readFile(settingsPath), ui.chosenFile + "\r\n3\r\n4\r\n");
    EXPECT_TRUE(child<QAction>("UpDataMenu")->isEnabled());
}

// A command in progress: the window's commands that must not interleave are
// switched off, a click that comes through anyway starts nothing, a close
// request asks the command's question, and afterwards everything is usable.
struct CommandCase {
    const char* id;
    const char* control;  // the button or menu item that starts it
    bool inFileDialog;    // acts inside the file dialog, else 0.1 s into the command
    const char* closePrompt;
    std::size_t portOpenings;
    const char* statusAfter;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.id; }

class CommandInProgress : public WindowFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandInProgress, DisablesTheCommandsAndAClosingAsksItsQuestion)
{
    const CommandCase& c = GetParam();
    start((oneTextPackage() + "\r\n3\r\n4\r\n").c_str());
    struct Seen {
        bool update, in, out, updateFile, check, settings, ok, visibleAfterNo;
        std::size_t boxesAfterNo;
    };
    std::vector<Seen> seen;
    int abortsAfterYes = -1;
    ui.answers = {Answer::No, Answer::Yes};
    const auto probe = [&] {
        // Once: a dialog that a click opened after all would come here again.
        if (!seen.empty())
            return;
        seen.push_back({child<QPushButton>("UpdateBut")->isEnabled(), child<QPushButton>("Command1")->isEnabled(),
                        child<QPushButton>("Command2")->isEnabled(), child<QAction>("UpDataMenu")->isEnabled(),
                        child<QAction>("PruefMenu")->isEnabled(), child<QAction>("Einstellmenu")->isEnabled(),
                        child<QPushButton>("OKButton")->isEnabled(), false, 0});
        // Clicks that come through anyway start nothing.
        window->UpdateBut_Click();
        window->UpDataMenu_Click();
        child<QAction>("Einstellmenu")->trigger();
        window->close();
        seen.back().visibleAfterNo = window->isVisible();
        seen.back().boxesAfterNo = ui.boxes.size();
        window->close();
        abortsAfterYes = abortRequests;
    };
    if (c.inFileDialog)
        ui.duringFileDialog = probe;
    else
        pump.scheduleIn(0.1, probe);

    if (auto* button = window->findChild<QPushButton*>(QString::fromLatin1(c.control)))
        button->click();
    else
        child<QAction>(c.control)->trigger();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].update);
    EXPECT_FALSE(seen[0].in);
    EXPECT_FALSE(seen[0].out);
    EXPECT_FALSE(seen[0].updateFile);
    EXPECT_FALSE(seen[0].check);
    EXPECT_FALSE(seen[0].settings);
    EXPECT_FALSE(seen[0].ok);
    EXPECT_TRUE(seen[0].visibleAfterNo);
    ASSERT_EQ(seen[0].boxesAfterNo, 1u);
    EXPECT_EQ(ui.boxes[0].prompt, c.closePrompt);
    EXPECT_EQ(ui.boxes[0].title, "Achtung!");
    EXPECT_EQ(ui.boxes[0].buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(abortsAfterYes, 1);
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(port.openedNames.size(), c.portOpenings);
    EXPECT_EQ(ui.fileDialogs.size(), c.inFileDialog ? 1u : 0u);

    // Nothing answers on the fake line; everything usable again.
    EXPECT_EQ(text("UpDLbl").toStdString(), c.statusAfter);
    EXPECT_FALSE(ctx->busy());
    EXPECT_TRUE(child<QPushButton>("UpdateBut")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_TRUE(child<QAction>("UpDataMenu")->isEnabled());
    EXPECT_TRUE(child<QAction>("PruefMenu")->isEnabled());
    EXPECT_TRUE(child<QAction>("Einstellmenu")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("OKButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandInProgress,
    ::testing::Values(CommandCase{"ServiceRequest", "Command1", false, MainWin::kCloseDuringRequestPrompt, 1, "1"},
                      CommandCase{"Update", "UpdateBut", false, MainWin::kCloseDuringRunPrompt, 1, "Fehler beim Update"},
                      CommandCase{"Check", "PruefMenu", false, MainWin::kCloseDuringRequestPrompt, 1, "Fehler beim Prüfen"},
                      CommandCase{"PackageDialog", "UpDataMenu", true, MainWin::kCloseDuringRequestPrompt, 0, ""}),
    [](const ::testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.id); });

// Closing in the middle of an update asks the update's question, and a Yes
// switches the command station back before the program ends.
TEST_F(MainWinTest, ClosingDuringAnUpdateSwitchesTheStationBackFirst)
{
    start((oneTextPackage() + "\r\n3\r\n4\r\n").c_str());
    const Bytes stationRequest{kOpcodeRequest, kLongMessageLength, kStationHeader[0], kStationHeader[1],
                               kStationHeader[2]};
    const Bytes versionQuery{kOpcodeRequest, kShortMessageLength, kStationVersionHeader[0],
                             kStationVersionHeader[1], kStationVersionHeader[2]};
    const auto startsWith = [](const Bytes& bytes, const Bytes& head) {
        return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
    };
    int stationRequests = 0;
    // The line echoes; a command station of a kind with an update mode answers
    // its version, switches at its first long request and accepts the others.
    port.onWrite = [&](const Bytes& bytes) {
        port.receive(bytes, 0.002);
        if (startsWith(bytes, versionQuery))
            port.receive(sim::encodeShortMessage(kOpcodePeerTransfer, kStationVersionReplyHeader, kStationVersionAnswer,
                                            {0x42, 0x12, 0x34, 0x56, 0x78, 0, 0}),
                         0.004);
        if (startsWith(bytes, stationRequest)) {
            const int code = stationRequests++ == 0 ? kAckUpdateModeOn : kAckAccepted;
            port.receive(sim::withChecksum({kOpcodeLongAck, kLongAckFollowsRequest, static_cast<std::uint8_t>(code)}),
                         0.004);
        }
    };
    int stationRequestsAtClose = -1;
    int stationRequestsAtEnd = -1;
    window->setAbortProgram([&] {
        ++abortRequests;
        stationRequestsAtEnd = stationRequests;
    });
    ui.answers = {Answer::Yes};
    // Closed once the run has switched the station.
    std::function<void()> closeInUpdateMode = [&] {
        if (!ctx->station.inUpdateMode()) {
            pump.scheduleIn(0.1, closeInUpdateMode);
            return;
        }
        stationRequestsAtClose = stationRequests;
        window->close();
    };
    pump.scheduleIn(0.1, closeInUpdateMode);

    child<QPushButton>("UpdateBut")->click();

    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].prompt, MainWin::kCloseDuringRunPrompt);
    EXPECT_EQ(ui.boxes[0].buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(abortRequests, 1);
    ASSERT_GE(stationRequestsAtClose, 1);
    // The station's leave went out before the program ended, and only one.
    EXPECT_EQ(stationRequestsAtEnd, stationRequestsAtClose + 1);
    EXPECT_FALSE(ctx->station.inUpdateMode());
    // The test's program does not end, so the run goes on without a handheld
    // on the line: its box and the run's verdict are the only other ones.
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[1].prompt, kHandheldSilentPrompt);
    EXPECT_EQ(ui.boxes[2].prompt.rfind(kVerdictFailed, 0), 0u) << ui.boxes[2].prompt;
}

// A remembered package that is gone: "Update" shows one box naming it and
// never opens the port.
TEST_F(MainWinTest, UpdateWithAMissingPackageShowsOneBoxAndOpensNothing)
{
    const std::string gone = (folder / "weg" / "neu.kup").string();
    start((gone + "\r\n3\r\n4\r\n").c_str());

    child<QPushButton>("UpdateBut")->click();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt.rfind(gone + "\rDas Updatefile fehlt oder kann nicht gelesen werden!", 0), 0u)
        << ui.boxes[0].prompt;
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_TRUE(port.openedNames.empty());
    EXPECT_TRUE(child<QPushButton>("UpdateBut")->isEnabled());
}

TEST_F(MainWinTest, ClosingWhenIdleAsksNothing)
{
    start("\r\n3\r\n4\r\n");
    child<QAction>("Einstellmenu")->trigger();
    ASSERT_TRUE(form().isVisible());

    child<QAction>("EndeMenue")->trigger();

    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(abortRequests, 0);
}

TEST_F(MainWinTest, TheReceiveNotificationFeedsTheLink)
{
    start("\r\n3\r\n4\r\n");
    port.failOpenWith.clear();
    PortOpenError error;
    ASSERT_TRUE(port.open("/dev/ttyS3", LineSettings{}, error));
    port.setReceiveNotification(true);
    // A message placed by a requester is written at once.
    OutgoingMessage message;
    message.bytes[0] = 0x82;
    message.lastIndex = 0;
    ctx->link.place(message);
    ASSERT_EQ(port.written(), (Bytes{0x82, 0x7D}));

    // Its echo reaches the link through the window's receive handler.
    port.receive({0x82, 0x7D});
    pump.runPending();
    EXPECT_FALSE(ctx->link.transmitting());
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace korvo::test
