#pragma once
// A printer queue's job as the print loop sees it, over a job that writes a file: each side of a
// double-sided print is a document of its own, printed before the user turns the sheet, so the
// loop asks between the sides. Machines without a printer queue print to files only.
#include <memory>

#include "graphics/canvas/PageCanvas.h"

struct PrinterSideJob : PrintJobSlot {
    explicit PrinterSideJob(std::unique_ptr<PrintJobSlot> j) : job(std::move(j)) {}
    bool StartDoc(const char* name) override { return job->StartDoc(name); }
    bool StartPage() override { return job->StartPage(); }
    bool EndPage() override { return job->EndPage(); }
    int16_t EndDoc() override { return job->EndDoc(); }
    void AbortDoc() override { job->AbortDoc(); }
    int16_t Error() const override { return job->Error(); }
    PrinterDeviceContext* DeviceContext() override { return job->DeviceContext(); }
    std::unique_ptr<PrintJobSlot> job;
};

// The services with each job made a printer's.
inline PrintLoopServices AsPrinterSides(PrintLoopServices services)
{
    services.makeJob = [make = services.makeJob] { return std::unique_ptr<PrintJobSlot>(new PrinterSideJob(make())); };
    return services;
}
