#pragma once
// A large JPEG photo opened as a new project: the page takes the photo's size and a picture decoded
// at a reduced size shows at once (a coarse one first while the one fitted to the window is
// decoded, which then takes its place); the working copy is then made under the window's progress
// (Esc stops it) and the full picture takes the reduced one's place, with no undo step.
#include <cstdint>
#include <functional>
#include <string>

class ReportSink;
class TFileServices;
class TImageFileService;
class TProgressMonitor;
class TVarnekDoc;

// Starts reading and decoding the reduced picture of a photo on a thread: one named at start-up
// while the program starts, or one chosen to open in the running program (`fitted`: decoded for
// the task window's room) while its project is made; the open of that same file takes it. Nothing
// for a file that is not a JPEG.
void StartReducedPictureAhead(const std::string& file, bool fitted = false);

// 0: not a photo opened this way (nothing was done: the caller opens it as usual); 1: opened;
// -1: not opened (a failure, reported, or the copy stopped with Esc). showWindow builds the
// project window over the page, shows it and answers its progress monitor (null: no window).
int OpenPhotoReducedFirst(TVarnekDoc* doc, TFileServices* files, TImageFileService* pictures, ReportSink* reporter,
                          const std::string& file, uint32_t type, const std::function<TProgressMonitor*()>& showWindow);
