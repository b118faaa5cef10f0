#pragma once

#include "app/main_commands.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvo {

class Context;
struct RunProgress;
struct Edition;
class ZentraleForm;

// The program's only permanent window. Its buttons and menu items call the
// commands of app/main_commands.h; the port's receive notification goes to
// the LocoNet link.
class MainWin : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWin(Context& ctx, QWidget* parent = nullptr);
    ~MainWin() override;

    // Captions that depend on the edition (also the dialog's third option).
    void applyEdition(const Edition& edition);

    void setStatusText(const QString& text);
    void setFunkVersionText(const QString& text);
    void setZentraleVersionText(const QString& text);
    void setPortText(const QString& text);
    // The bar below the status line: phase, percent of the run, time left.
    void setProgress(const RunProgress& progress);
    // The bar's text for a progress: "Firmware schreiben  42 %  noch ca. 2:17".
    static QString progressText(const RunProgress& progress);

    ZentraleForm* zentraleForm() const { return zentraleForm_; }

    // What ending the program in the middle of a run does (after the user
    // confirmed it). The run's waits are on the stack below the close
    // request, so the program cannot return to its event loop first.
    void setAbortProgram(std::function<void()> abortProgram) { abortProgram_ = std::move(abortProgram); }
    // Runs just before the program ends in the middle of a command (writes the traffic log out).
    void setBeforeAbort(std::function<void()> beforeAbort) { beforeAbort_ = std::move(beforeAbort); }

    // The prompts that a close request asks during an update run and during
    // another command (a check, a service request, choosing a package).
    static constexpr const char* kCloseDuringRunPrompt = korvo::kCloseDuringRunPrompt;
    static constexpr const char* kCloseDuringRequestPrompt = korvo::kCloseDuringRequestPrompt;

public slots:
    void UpdateBut_Click();
    void Command1_Click();
    void Command2_Click();
    void UpDataMenu_Click();
    void PruefMenu_Click();
    void Einstellmenu_Click();
    void EndeMenue_Click();
    void Comm_OnComm();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Ends the program in the middle of a command, the command station out
    // of its update mode first. Waits until no timer tick is in progress,
    // because the link runs only from the ticks.
    void endDuringCommand();
    // Enables the commands when the context runs none, disables them while it
    // runs one; the context calls it on every change.
    void refreshCommandState();

    Context& ctx_;
    QLabel* ueberschriftLbl_ = nullptr;
    QLabel* comPortNrLbl_ = nullptr;
    QLabel* versionFunkLbl_ = nullptr;
    QLabel* dsVersLbl_ = nullptr;
    QLabel* versionZentraleLbl_ = nullptr;
    QLabel* upDLbl_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* updateBut_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QAction* upDataMenu_ = nullptr;
    QAction* pruefMenu_ = nullptr;
    QAction* einstellmenu_ = nullptr;
    QAction* endeMenue_ = nullptr;
    ZentraleForm* zentraleForm_ = nullptr;
    std::function<void()> abortProgram_;
    std::function<void()> beforeAbort_;
    bool ending_ = false;
    bool centred_ = false;
};

} // namespace korvo
