// The paper of a project's printer, for exports of a project whose page has no size.
#pragma once

class ProjectModel;

// Fills in the paper size (millimetres) of the model's printer; false when there is none.
using ProjectPaperSize = bool (*)(const ProjectModel& model, float* width, float* height);
// The printing code registers the real one; without it a page without a size stays so.
void SetProjectPaperSize(ProjectPaperSize source);
