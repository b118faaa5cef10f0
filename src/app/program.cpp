/*
 * Wires the front end's clock, port and interface to the core, and detaches the port handlers at
 * the end. What the context shows passes through the progress tracker, then the log session's
 * interface.
 */
#include "app/program.h"

#include "app/main_commands.h"
#include "connection/network_port.h"

namespace korvo {

namespace {

bool openLog(TrafficLogSession& session, const std::string& path, const Clock& clock, const std::string& program,
             std::string& error)
{
    // An empty path also gives false but leaves the error untouched; logFailed() tells the two
    // cases apart by the path.
    return !path.empty() && session.open(path, clock, program, error);
}

} // namespace

Program::Program(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& shown, const std::string& logPath,
                 const std::string& program, const Edition& edition)
    : port_(port), logPath_(logPath), trafficLog_(shown),
      logOpen_(openLog(trafficLog_, logPath, clock, program, logError_)), progress(trafficLog_.ui(), clock),
      ctx(clock, pump, port, progress, edition)
{
    // Done in the body because the tracker is built before the context whose members it points to.
    progress.watch(&ctx.package, &ctx.device.VerifyData, &ctx.bootLoader.pageCounts());
    trafficLog_.watch(ctx.link);
    port_.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
}

Program::~Program()
{
    // The port outlives the program's parts: its notification must not reach a dead link.
    port_.setReceiveHandler({});
    // A network port whose notes were taken must still exist here.
    if (networkPort_)
        networkPort_->setNoteHandler({});
}

void Program::takeNotesOf(NetworkPort& networkPort)
{
    networkPort_ = &networkPort;
    networkPort.setNoteHandler([this](const std::string& text) {
        if (TrafficLog* traffic = trafficLog_.log())
            traffic->note(text);
    });
}

bool Program::prepareEndDuringCommand()
{
    if (!PrepareEndDuringCommand(ctx))
        return false;
    if (TrafficLog* traffic = trafficLog_.log())
        traffic->flush();
    return true;
}

} // namespace korvo
