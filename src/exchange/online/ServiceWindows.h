#pragma once
// The online service's small windows: name and film id (2517), picture quality (2644), billing
// information (2574), and the shared billing values with the record the client is given.
#include <cstdint>
#include <string>

#include "layouts/app/LayoutBindings.h"
#include "opc/Opc.h"
#include "ui/ModalDialog.h"

class EditField;

// A service window run modally: OK ends it with 1, Cancel (and Esc, the close box) with 0.
class ServiceDialog : public TModalDialog {
public:
    using TModalDialog::TModalDialog;
    ~ServiceDialog() override;
    short RunModal();
    short DoOk(short close) override;
    short DoCancel(short close) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void DoNotify(long kind, long code, CObjectRWC* data) override;

protected:
    // The commands of the window's OK and Cancel buttons.
    void SetButtons(long ok, long cancel)
    {
        okCommand_ = ok;
        cancelCommand_ = cancel;
    }
    // Reads what the fields show into the values the window keeps (also on OK).
    virtual void CollectFields() {}

private:
    long okCommand_ = 0;
    long cancelCommand_ = 0;
    short* result_ = nullptr;
    short answer_ = 0;
};

// Name and film id. The kept texts last for the whole run.
class ZezudEzoEnter : public ServiceDialog {
public:
    enum : long { kLayoutId = 2517, kOk = 17501, kCancel = 17502, kNameChanged = 17503, kFilmChanged = 17504 };
    ZezudEzoEnter(CDocument* document, const CRect& frame, const CString& title, long attributes,
                     long windowType, long menuBarId);
    void DoCommand(long command, CObjectRWC* data) override;

    static std::string& KeptName();
    static std::string& KeptFilmId();

protected:
    void CollectFields() override;

private:
    ZezudEzoEnterIDData binder_;
};

// Picture quality: 0, 1 or 2 (the best, billed). Opens on 1 every time.
class ZezudEzoQuality : public ServiceDialog {
public:
    enum : long { kLayoutId = 2644, kLow = 17520, kMedium = 17521, kHigh = 17522, kCancel = 17523, kOk = 17524 };
    ZezudEzoQuality(CDocument* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId);
    void DoCommand(long command, CObjectRWC* data) override;

    static int32_t& ChosenQuality();

protected:
    void CollectFields() override;

private:
    ZezudEzoQualityIDData binder_;
};

// The billing values of the whole run. The card number and expiry live only here: they are never
// written to the settings.
struct BillingValues {
    std::string name, street, city, state, zipCode, country, phone, email, creditCard;
    int32_t expMonth = 0;
    int32_t expYear = 0;
    int16_t keepCard = 0;

    // What the next billing window shows of the card: this run's kept values, else nothing.
    std::string keptCard;
    int32_t keptMonth = 0;
    int32_t keptYear = 0;

    static BillingValues& Get();
    void KeepCard(bool keep);
    // The record of the client calls; its texts point into these values.
    OpcBillingRecord MakeRecord() const;
};

class ZezudEzoBilling : public ServiceDialog {
public:
    enum : long {
        kLayoutId = 2574,
        kFirstField = 17505,  // Name, City, Street, State, ZipCode, Country, Phone, EMail, CreditCard
        kExpMonth = 17514,
        kExpYear = 17515,
        kOk = 17516,
        kCancel = 17517,
        kKeepCard = 17518,
        kForgetCard = 17519
    };
    ZezudEzoBilling(CDocument* document, const CRect& frame, const CString& title, long attributes,
                        long windowType, long menuBarId);
    void DoCommand(long command, CObjectRWC* data) override;
    // Loads the fields (unless the window reopens on what the user left) and runs it; 1 after OK.
    short RunModal(bool load = true);
    void LoadFields();
    void ShowValues();

protected:
    void CollectFields() override;

private:
    EditField* Field(long command) const;
    ZezudEzoBillingIDData binder_;
};


short RunEnterWindow();
short RunQualityWindow();
short RunBillingWindow(bool load = true);
// The "Internet" confirmation before going on line: 1 when confirmed or when there is no picture
// to show, 0 when declined.
short ShowInternetConfirmWindow();

void RegisterServiceWindows();
