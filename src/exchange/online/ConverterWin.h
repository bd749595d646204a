#pragma once
// The small progress window of transfers and conversions (window 2180, "ZezudEzo Download"): a
// message line, a level bar with its percentage, Esc to cancel. It is shown without a modal loop;
// its clients poll it (SetValue, IsCancelled) and close it. TConverterTask is a progress monitor
// that opens it on its first Begin.
#include <string>

#include "engine/images/Progress.h"
#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"

class PercentField;

class TVarnekConverterWin : public TModalDialog {
public:
    enum : long { kLayoutId = 2180 };

    TVarnekConverterWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                        long windowType, long menuBarId);
    ~TVarnekConverterWin() override;

    // Made through the view factory for the task window's document (else the front window's); null
    // when there is no document or the layout is missing.
    static TVarnekConverterWin* Make();

    // Sets the title and shows the window (without a modal loop).
    short Open(const std::string& title);
    // The message line; pumps pending events so that it shows at once.
    void SetMessageText(const std::string& text);
    void SetRange(float full);
    // The bar's position; pumps pending events; 0 once cancelled.
    short SetValue(float value);
    // Active: the bar shows a level; inactive: it is greyed.
    void SetBarActive(short active);
    short IsCancelled() const { return cancelled_; }
    std::string GetMessageText() const;
    PercentField* GetBar() const { return bar_; }
    const TVarnekConverterWinIDData& GetBinder() const { return binder_; }

    // Esc and the close box: only marks the window cancelled; its client closes it.
    short DoCancel(short close) override;
    short DoOk(short close) override;
    void DoCommand(long command, CObjectRWC* data) override;

    // Closes and deletes the window from code (never from inside its own handlers).
    void Destroy();

private:
    TVarnekConverterWinIDData binder_;
    CText* message_ = nullptr;
    PercentField* bar_ = nullptr;
    short cancelled_ = 0;
};

// A progress monitor that shows its progress in the download window.
class TConverterTask : public TProgressMonitor {
public:
    TConverterTask() = default;
    ~TConverterTask() override;

    void SetCaption(const std::string& caption) { caption_ = caption; }
    void SetMessage(const std::string& message);

    void Begin(uint32_t total) override;
    int32_t Advance(uint32_t amount, int32_t absolute) override;
    void Show() override;
    int32_t Update() override;

    short IsCancelled() const;
    void CloseWindow();
    TVarnekConverterWin* Window() const { return window_; }

private:
    bool windowOpened_ = false;
    TVarnekConverterWin* window_ = nullptr;
    std::string message_;
    std::string caption_;
    short cancelledSeen_ = 0;
};

void RegisterConverterWindow();
