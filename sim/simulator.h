#pragma once

#include "commands/flash_map.h"
#include "loconet/message_forms.h"
#include "platform/serial_port.h"
#include "scheduler.h"
#include "timing_model.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvo::sim {

struct HandheldConfig {
    bool present = true;
    std::string article = "40250";
    int major = 1, minor = 0, day = 1, month = 1, year = 20;
    int locoAddress = 3;
    std::string text51 = "FREI";     // German display texts 51 and 52 (language 0)
    std::string text52 = "BELEGT";
    double restartDelaySeconds = 3.0;
    std::array<std::uint8_t, 3> restartConfirmation{0x52, 0x53, 0x54};
    // Version the restarted firmware reports; -1 keeps the version of before.
    int majorAfterRestart = -1;
    int minorAfterRestart = -1;
    // Size of the boot loader's byte buffer between LocoNet and the flash chip.
    int spiBufferSize = 160;
};

struct StationConfig {
    bool present = true;
    std::string versionDigits = "1234567890";   // ten digits; "12..." and "42..." qualify
    int bootLoaderVersion = 5;
    bool confirmWithAck127 = true;   // true: ack 127 + confirmation message; false: ack 1 only
    std::array<std::uint8_t, 11> entryKey{0x4B, 0x4F, 0x52, 0x56, 0x4F, 0x32, 0x55, 0x50, 0x44, 0x41, 0x54};
};

struct Faults {   // all off by default
    bool silentHandheld = false;          // handheld answers nothing (echo still comes)
    bool silentStation = false;
    double silentHandheldFromSeconds = -1; // ... from this time on (scheduler seconds), -1 = never
    double silentStationFromSeconds = -1;
    // The handheld falls silent for good when the Nth (1-based) request of
    // this kind reaches the bus (-1: never); that request is not answered.
    int silentHandheldAtKind = -1;        // RequestKind value as int
    int silentHandheldAtNth = 0;
    int ignoreRequestKind = -1;           // RequestKind value as int, or -1
    int ignoreNth = 0;                    // ignore the Nth (1-based) request of that kind
    int ignoreCount = 1;                  // ... and that many after it (consecutive of that kind)
    int ignoreRequestNth = 0;             // ignore the Nth (1-based) request of any kind, 0 = none
    int corruptReadBackPage = -1;         // page address (e.g. 0x300200) whose 0xE8 read-backs are corrupted, -1 any
    int corruptReadBacks = 0;             // how many 0xE8 reads of that page return one flipped byte
                                          // (each a different one, as random read faults would)
    int corruptReadBackSkip = 0;          // reads of that page that pass unharmed before them
    // The flash stores the byte at this address wrongly (one bit flipped)
    // when its page is programmed, for that many programs (-1: every one).
    int storeWrongAddress = -1;
    int storeWrongCount = 0;
    // The flash chip runs no page compare (0x60) and no status read (0xD7):
    // their transfers return 0xFF, as from a chip or boot loader without them.
    bool chipWithoutCompare = false;
    // The chip's compare reports "equal" whatever page and buffer 1 hold.
    bool compareAlwaysEqual = false;
    // Status reads after each compare that still report the chip busy.
    int compareBusyReads = 0;
    // The Nth page copy (0x53, 1-based; 0 = none) is acknowledged but not
    // run, as when another device's acknowledgement answered it.
    int loseCopyNth = 0;
    bool dropEchoes = false;              // the bus does not echo PC messages
    int dropEchoNth = 0;                  // drop only the Nth echo (1-based), 0 = none
    int corruptBusByteNth = 0;            // flip a bit in the Nth message to the PC (1-based), 0 = none
    bool neverAnnounce = false;           // no loco request after restart
    int announceLocoAddress = -1;         // announce this address instead of the stored one
    double extraAnnounceDelaySeconds = 0;
    // Other throttles select these locos while the handheld restarts, one
    // every 0.5 s from the restart request on.
    std::vector<int> otherLocoRequestsAfterRestart;
    // The interface is pulled out at this time: from then on nothing the PC
    // writes reaches the bus and nothing reaches the PC. -1 = never.
    double unplugAtSeconds = -1;
    // Each message on the bus is lost (reaches neither the PC nor a device)
    // with probability 1 / loseOneIn; the same seed loses the same messages.
    int loseOneIn = 0;
    unsigned lossSeed = 1;
    // The Nth message of the PC (1-based, 0 = none) waits this long for a busy
    // bus before it goes on it: its echo and the answer come that much later,
    // and what the PC writes meanwhile follows it on the bus.
    int delayPcMessageNth = 0;
    double delayPcMessageSeconds = 0;
    // A second message held back so (1-based, 0 = none): two holds in one run.
    int secondDelayPcMessageNth = 0;
    double secondDelayPcMessageSeconds = 0;
    // The devices' answer to the Nth request of any kind (1-based, 0 = none)
    // goes on the bus twice, one copy right after the other.
    int duplicateAnswerNth = 0;
    // The answer to the Nth request of any kind (1-based, 0 = none) comes
    // this much later than it would.
    int delayAnswerNth = 0;
    double delayAnswerSeconds = 0;
};

// What the other devices on the layout put on the bus.
enum class TrafficMix {
    Plain,   // speed, direction, sound, sensors, switch requests, slot reads (answered by the station)
    Imm,     // plain and other throttles' DCC immediate packets (acknowledged by the station)
    Peer,    // plain and other devices' peer transfers
    Select,  // plain and other throttles' loco requests (answered by the station)
    Layout,  // all of them
};

const char* trafficMixName(TrafficMix mix);
bool parseTrafficMix(const std::string& text, TrafficMix& mix);

// The kinds of foreign message the generator sends; the station's answers
// to them are counted apart.
enum class ForeignKind { LocoSpeed, LocoDirection, LocoSound, Sensor, SwitchRequest, SlotRead,
                         ImmediatePacket, PeerLong16, PeerShort15, PeerData31, LocoRequest, Count };

const char* foreignKindName(ForeignKind kind);

// Other devices' messages at `rate` a second on average (0: none), drawn
// from `mix` by a generator that gives the same traffic for the same seed.
// They take bus time like every other message and reach the PC; the
// handheld never sees them, the station answers those that ask it.
struct Traffic {
    double rate = 0;
    TrafficMix mix = TrafficMix::Plain;
    unsigned seed = 1;
};

enum class RequestKind { Pm01, VersionRequest, Restart, ReadFlashToSpi, ReadSpi, WriteSpi,
                         WriteSpiTransfer, PageToBuffer1, ProgramBuffer1, ComparePage, StatusRead, StationVersion,
                         StationEnter, StationBootVersion, StationLeave, StationDisplay, Unknown };

const char* requestKindName(RequestKind kind);

// One message on the bus: written by the PC (fromPc) or sent by a device.
// PC messages carry the time they were written, device messages the time
// they reached the PC.
struct TrafficRecord {
    double time;
    bool fromPc;
    std::vector<std::uint8_t> bytes;
};

struct SimulatorConfig {
    TimingModel timing = TimingModel::fast();
    HandheldConfig handheld;
    StationConfig station;
    Faults faults;
    Traffic traffic;
};

class Simulator;

// The handheld's boot loader with its SPI buffer and serial flash.
class SimulatedHandheld {
public:
    std::vector<std::uint8_t>& flash();                 // 4 MiB, erased = 0xFF
    // Display codes of the text as given (no case conversion; characters
    // without a code, lower case included, become blanks).
    void writeDisplayText(int language, int number, const std::string& text);
    void setLocoAddress(int address);                   // config record bytes 113/114
    int pageProgramCount(int pageAddress) const;        // 0x83 per page
    int totalPagePrograms() const;
    bool restarted() const;
    void setVersionAfterRestart(int major, int minor);

    // Further inspection.
    int locoAddress() const;                            // from the config record
    bool announced() const { return announced_; }       // loco request sent after the restart
    int restartCount() const { return restartCount_; }
    int messagesReceived() const { return received_; }  // bus messages the boot loader was given
    const std::vector<std::uint8_t>& spiBuffer() const { return spi_; }
    const std::array<std::uint8_t, kFlashPageSize>& buffer1() const { return buffer1_; }
    // The buffer-1 positions each buffer write (0x84) wrote, first and count, in order.
    struct BufferWrite {
        int position;
        int count;
    };
    const std::vector<BufferWrite>& bufferWrites() const { return bufferWrites_; }
    int compareCount() const { return compares_; }
    std::vector<std::uint8_t> readFlash(int address, int count) const;
    void writeFlash(int address, const std::vector<std::uint8_t>& bytes);
    // The version the version request reports now.
    int reportedMajor() const { return major_; }
    int reportedMinor() const { return minor_; }

private:
    friend class Simulator;
    SimulatedHandheld(Simulator& owner, const HandheldConfig& config);

    RequestKind classify(const GroupCodes& codes, const std::array<std::uint8_t, 20>& data) const;
    void handle(RequestKind kind, const GroupCodes& codes, const std::array<std::uint8_t, 20>& data);
    void acknowledge(int code, double extraDelay = 0.0);
    void sendDataReply(const std::array<std::uint8_t, 20>& data);
    // Runs the first `length` SPI buffer bytes through the flash chip;
    // returns the extra time the chip is busy.
    double spiTransfer(int length);
    void restart();
    void announce();
    void sendLocoRequest(int address);
    bool booting() const;

    Simulator& owner_;
    HandheldConfig config_;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> spi_;
    std::array<std::uint8_t, kFlashPageSize> buffer1_{};
    std::map<int, int> pagePrograms_;
    int major_, minor_;
    bool restarted_ = false;
    bool announced_ = false;
    int restartCount_ = 0;
    double bootingUntil_ = -1.0;
    int corruptedReads_ = 0;
    std::vector<BufferWrite> bufferWrites_;
    int compares_ = 0;
    int copies_ = 0;
    bool lastCompareDiffered_ = false;
    int busyReadsLeft_ = 0;
    int received_ = 0;
};

// The command station: version query, update mode and display messages.
class SimulatedStation {
public:
    bool inUpdateMode() const;
    int enterCount() const;
    int leaveCount() const;
    const std::vector<std::vector<std::uint8_t>>& displayMessages() const;  // raw 31-byte messages
    std::string displayedText() const;   // text of the last display-text message (Windows-1252 -> UTF-8)

private:
    friend class Simulator;
    SimulatedStation(Simulator& owner, const StationConfig& config);

    void handleVersionQuery();
    void handle(RequestKind kind, const GroupCodes& codes, const std::array<std::uint8_t, 20>& data,
                const std::vector<std::uint8_t>& raw);
    bool keyMatches(const std::array<std::uint8_t, 20>& data, bool withFirstPart) const;
    void acknowledge(int code);
    // Another device's message: slot reads and loco requests get the slot,
    // immediate packets the acknowledgement.
    void handleForeign(const Bytes& message);
    void sendSlot(int slot, int address);

    Simulator& owner_;
    StationConfig config_;
    bool updateMode_ = false;
    int enterCount_ = 0;
    int leaveCount_ = 0;
    std::vector<std::vector<std::uint8_t>> display_;
    std::string displayedText_;
    std::vector<std::uint8_t> lastLeave_;
};

// The simulated LocoNet with its devices, seen from the PC as its serial
// port (in-process). Every message the PC writes goes on the bus, comes back
// as its echo, then reaches the devices, whose answers follow.
class Simulator : public korvo::SerialPort {
public:
    Simulator(Scheduler& scheduler, SimulatorConfig config = {});
    ~Simulator() override;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    SimulatedHandheld& handheld();
    SimulatedStation& station();
    Faults& faults();
    TimingModel& timing() { return config_.timing; }
    const std::vector<TrafficRecord>& traffic() const;
    int requestCount(RequestKind kind) const;
    const std::vector<std::string>& violations() const;
    double wireSeconds() const;          // bus time of all traffic (bytes*secondsPerByte + gaps)
    int messagesToPc() const { return messagesToPc_; }
    int messagesFromPc() const { return messagesFromPc_; }
    int echoCount() const { return echoes_; }          // PC messages that have left the bus
    int totalRequests() const { return requests_; }    // requests the devices received, of any kind
    int lostMessages() const { return lostMessages_; } // by the random loss
    bool unplugged() const;
    // When the handheld fell silent through silentHandheldAtKind (-1: it did not).
    double handheldSilentSince() const { return handheldSilentSince_; }

    // Other devices' traffic from now on (a rate of 0 stops it); the same
    // seed gives the same messages at the same times after the start.
    void setTraffic(const Traffic& traffic);
    const Traffic& currentTraffic() const { return config_.traffic; }
    // Foreign messages that went on the bus: the generator's, and the
    // station's answers to them; and the bus time they took (bytes and gaps).
    int foreignMessages() const { return foreignMessages_; }
    int foreignAnswers() const { return foreignAnswers_; }
    int foreignCount(ForeignKind kind) const { return foreignCounts_[static_cast<std::size_t>(kind)]; }
    double foreignWireSeconds() const { return foreignWireSeconds_; }

    // Bytes from the PC, whatever carries them (the in-process port's write,
    // or the pseudo-terminal). `queuedByServer`: a LocoNet server that reports
    // the message before it is on the bus puts them on its interface one
    // after the other, so one written before the echo of the last is no fault.
    void fromPc(const Bytes& bytes, bool queuedByServer = false);
    // Where messages to the PC go; by default into this port's receive queue.
    // `echo` tells the PC's own messages, as they come back from the bus.
    using PcOutput = std::function<void(const Bytes& message, bool echo)>;
    void setPcOutput(PcOutput output);

    // SerialPort: open() accepts any name; received bytes are delivered by
    // scheduled events that call the receive handler when notification is
    // enabled.
    bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) override;
    void close() override;
    bool isOpen() const override { return open_; }
    void setBreak(bool on) override { breakOn_ = on; }
    bool clearToSend() const override { return true; }
    void setDtr(bool on) override { dtr_ = on; }
    void setRts(bool on) override { rts_ = on; }
    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override { return input_.size(); }
    Bytes read(std::size_t maxBytes) override;
    void discardOutput() override {}
    void setReceiveHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void setReceiveNotification(bool enabled) override { notify_ = enabled; }

    const std::string& openedName() const { return openedName_; }
    const LineSettings& lineSettings() const { return lineSettings_; }

private:
    friend class SimulatedHandheld;
    friend class SimulatedStation;

    // Who put a message on the bus.
    enum class Source { Pc, Device, Foreign, ForeignAnswer };

    void framePcByte(std::uint8_t byte);
    void pcMessageComplete();
    // Puts a message on the bus as soon as it is free; PC messages are
    // echoed to the PC and then reach the devices, foreign ones reach the PC
    // and the station.
    void transmit(const Bytes& message, Source source);
    void endOfTransmission(const Bytes& message, Source source);
    void nextForeignMessage(int generation);
    Bytes foreignMessage(ForeignKind kind);
    ForeignKind drawForeignKind();
    std::uint64_t draw();
    void deliverToPc(Bytes message, bool echo);
    void deliverToDevices(const Bytes& message);
    void dispatch(const Bytes& message);
    bool ignoredByFault(RequestKind kind, int count) const;
    bool silentFrom(bool silent, double fromSeconds) const;
    // Draws the random loss for the next message on the bus.
    bool lostOnBus();
    // A device answer, put on the bus after `delay` seconds.
    void sendFromDevice(const Bytes& message, double delay);
    // The station's answer to another device.
    void sendForeignAnswer(const Bytes& message, double delay);
    void scheduleIn(double delay, std::function<void()> action);
    void violation(const std::string& text);
    double now() const { return scheduler_.now(); }

    Scheduler& scheduler_;
    SimulatorConfig config_;
    SimulatedHandheld handheld_;
    SimulatedStation station_;

    std::vector<TrafficRecord> traffic_;
    std::map<RequestKind, int> counts_;
    std::vector<std::string> violations_;
    double wireSeconds_ = 0.0;
    double busFreeAt_ = 0.0;
    bool busUsed_ = false;
    int echoesInFlight_ = 0;
    int echoes_ = 0;
    int messagesToPc_ = 0;
    int messagesFromPc_ = 0;
    int requests_ = 0;
    int lostMessages_ = 0;
    double handheldSilentSince_ = -1;
    std::uint64_t busMessages_ = 0;

    // The request whose answer the devices are giving now (1-based count of
    // all requests; 0 while none): for the duplicate and late answers.
    int answering_ = 0;

    // Other devices' traffic.
    std::uint64_t trafficState_ = 0;
    int trafficGeneration_ = 0;
    int foreignMessages_ = 0;
    int foreignAnswers_ = 0;
    std::array<int, static_cast<std::size_t>(ForeignKind::Count)> foreignCounts_{};
    double foreignWireSeconds_ = 0.0;

    // Framing of the PC's byte stream.
    Bytes pcMessage_;
    Bytes lastPcMessage_;
    bool queuedByServer_ = false;
    int pcExpected_ = 0;   // total length of the message being received, 0 = length byte pending

    PcOutput pcOutput_;
    bool open_ = false;
    bool notify_ = false;
    bool breakOn_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    std::string openedName_;
    LineSettings lineSettings_;
    std::deque<std::uint8_t> input_;
    std::function<void()> handler_;
    // Scheduled events check this, so none runs on a destroyed simulator.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace korvo::sim
