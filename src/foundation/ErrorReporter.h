#pragma once
// Error codes and the one application-wide reporter that shows them as string-table messages.

#include <cstdint>

#include "foundation/FileType.h"
#include "foundation/NFSName.h"

// A command that carries a code to its Execute action.
class CommandBase {
public:
    CommandBase() = default;
    CommandBase(const CommandBase&) = delete;
    CommandBase& operator=(const CommandBase&) = delete;
    virtual ~CommandBase() = default;

    virtual short Execute(int32_t argument) { (void)argument; return 0; }
    virtual short Perform(int32_t argument) { (void)argument; return 0; }

    // Stores the code and answers Execute's result for the argument.
    short Run(int32_t code, int32_t argument);
    int32_t GetCode() const { return code_; }
    void ClearCode() { code_ = 0; }

private:
    int32_t code_ = 0;
};

// A command about one file: its name and type travel with the code.
class FileCommand : public CommandBase {
public:
    FileCommand();
    ~FileCommand() override;

    // Takes the name and type (the new references before the old ones go), then runs the code.
    short Run(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t argument);
    using CommandBase::Run;

    const NFSName& GetFileName() const { return name_; }
    const FileTypePtr& GetFileType() const { return type_; }

private:
    NFSName name_;
    FileTypePtr type_;
};

class ErrorReporter : public FileCommand {
public:
    short Execute(int32_t argument) override { return Perform(argument); }
    short Perform(int32_t argument) override { return ShowMessage(argument); }
    // Posts the stored code's message in the toolkit's error box; 12040 shows nothing.
    short ShowMessage(int32_t argument);
};

// The string-table message id of a code (0 for the cancelled code 12040).
long ErrorMessageId(int32_t code);

// The process-wide reporter the application makes at start-up (null before and after).
ErrorReporter* GetErrorReporter();
void SetErrorReporter(ErrorReporter* reporter);
