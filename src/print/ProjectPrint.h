#pragma once
// Printing a project: its canvas laid out on sheets for the project's print layout and printed
// with the page rendered through the project model.
#include <cstdint>

class ProjectModel;

// 0, -1 when the user stops, -108 without memory, or the job's error; the canvas's page list is
// dropped afterwards; a failure other than the user's stop is shown to the user. Without a canvas or a print layout nothing prints and the answer is -108.
int16_t PrintProject(ProjectModel& model, const char* documentName);
